// wantmail_sysinfo.cpp — the monthly information mail to the sysop: held
// personal mail and unknown target boxes, taken from the box's own listings
// by import tasks, then sent as one mail by a last import task.
#include "store/accept.h"

#include "config/params.h"
#include "kernel/fname.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace vm {

namespace {

constexpr unsigned IMPORT_POLL_MS = 107;
constexpr int PATHLEN = 40;

const char* const explanation[] = {
    "This mail is generated automatically once a month and should inform\n",
    "you about not forwarded usermails and unknown target bbs.\n",
    "Use \"f [-h] <call> 1- @ BBS\" to put held usermails in forward again\n",
    "and check your fwd.vmr for correct forward settings! A correct fwd.vmr\n",
    "file will avoid confusing users because mails are delivered in expected\n",
    "time and of course will reduce the next sysinfo mail in lenght! ;-)\n\n",
};

void newpath(char* out)
{
    char name[8];
    std::snprintf(name, sizeof name, "%s", newfname());
    strlwr_ascii(name);
    std::snprintf(out, PATHLEN, "temp/%s.imp", name);
}

// Appends text to the mail file; 0 when it cannot be opened.
int append(const char* path, const char* text)
{
    FILE* f = s_fopen(path, "sat");
    if (!f) {
        trace(2, "sysop_sysinfomail", "can't open %s", path);
        return 0;
    }
    std::fputs(text, f);
    s_fclose(f);
    return 1;
}

void heading(const char* path, const char* title)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s%s\n", title, std::string(78, '-').c_str());
    append(path, text);
}

// The output of one box command appended to the mail by an import task;
// returns when the task and both files are done.
void command_output(const char* mailpath, const char* command)
{
    if (!accept_hooks.mbimport) return;
    char imp[PATHLEN];
    newpath(imp);
    FILE* f = s_fopen(imp, "swt");
    if (!f) {
        trace(2, "sysop_sysinfomail", "can't open %s", imp);
        return;
    }
    std::fprintf(f, "exp -a %s %s\n", mailpath, command);
    s_fclose(f);
    const int tid = accept_hooks.mbimport(imp);
    while ((tid > 0 && tcbof(tid)) || s_status(imp) || s_status(mailpath)) wdelay(IMPORT_POLL_MS);
}

} // namespace

void sysop_sysinfomail()
{
    setfuncname("sysop_sysinfomail");
    char mailpath[PATHLEN];
    newpath(mailpath);
    FILE* f = s_fopen(mailpath, "swt");
    if (!f) {
        trace(2, "sysop_sysinfomail", "can't open %s", mailpath);
        return;
    }
    std::fprintf(f, "SP %s < %s Monthly sysinfo from %s\n", par.sysopcall, par.boxcall, par.boxcall);
    std::fprintf(f, "Monthly sysinfo from %s\n", par.boxcall);
    std::fputs("===========================\n", f);
    for (const char* line : explanation) std::fputs(line, f);
    s_fclose(f);
    heading(mailpath, "\nNot forwarded usermails \"d -n u m\":\n");
    command_output(mailpath, "d -n u m");
    heading(mailpath, "\nUnknown target bbs \"p -sfn\":\n");
    command_output(mailpath, "p -sfn");
    if (!append(mailpath, "\nnnnn\nimpdel\n")) return;
    if (accept_hooks.mbimport) accept_hooks.mbimport(mailpath);
}

} // namespace vm
