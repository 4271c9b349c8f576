// cmd_info.cpp — what the box tells about itself and the user: INFO,
// VERSION, WHOAMI.
#include "commands/cmdtable.h"
#include "commands/dispatch.h"
#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/box.h"
#include "kernel/helper_hooks.h"
#include "kernel/strutil.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "users/userdb.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace vm {

namespace {

constexpr char FEATURES[] = "mdpw runutils yapp userLT fbbcheckmode users4convert";
constexpr int FEATURELINE = 40;

// The feature list in lines of at most 40 characters, broken at blanks.
void putfeatures()
{
    // With the present list the first pass stops at n = 40 inside "users4convert" with cut = 38,
    // so line one ends after "fbbcheckmode" and the second line holds the last word.
    const char* p = FEATURES;
    while (*p) {
        int n = 0, cut = 0;
        while (p[n] && n < FEATURELINE) {
            if (p[n] == ' ') cut = n;
            ++n;
        }
        // All n characters are taken when the text ends there, when a blank follows directly, or
        // when no blank was seen. The last case splits a word longer than the line and keeps cut
        // above 0, without which the outer loop would not advance.
        if (!p[n] || p[n] == ' ' || !cut) cut = n;
        putf("%.*s\n", cut, p);
        p += cut;
        while (*p == ' ') ++p;
    }
}

// The text is written to the caller's buffer and returned for direct use in putf, so results
// needed together want separate buffers. 9999 gives "9999 kB"; 10000 gives "9 MB", as the division
// drops the remainder.
const char* disksize(long kb, char (&buf)[24])
{
    if (kb < 10000) std::snprintf(buf, sizeof buf, "%ld kB", kb);
    else std::snprintf(buf, sizeof buf, "%ld MB", kb / 1024);
    return buf;
}

void putpath(const char* label, const char* path)
{
    char abs[256];
    if (path[0] == '/') {
        std::snprintf(abs, sizeof abs, "%s", path);
    } else {
        char cwd[200];
        // If the working directory cannot be read, the prefix is empty and the line is still
        // printed.
        if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
        if (!std::strcmp(path, ".")) std::snprintf(abs, sizeof abs, "%s", cwd);
        else std::snprintf(abs, sizeof abs, "%s/%s", cwd, path);
    }
    // Only the displayed copy is lower-cased; diskfree() below gets the path as it was passed in.
    strlwr_ascii(abs);
    char freebuf[24], totalbuf[24];
    putf("%s %-32s : %s", label, abs, disksize(diskfree(path, 0), freebuf));
    putf("  (%s)\n", disksize(diskfree(path, 1), totalbuf));
}

} // namespace

void cmd_info(char*, int)
{
    putf("Info for BBS %s [%s]\n", par.boxadress, par.boxheader);
    putf("Sysop:       %s %s\n", par.sysopcall, nametext(par.sysopcall, 1));
    putf("Logincall:   %s\n", par.mycall[0]);
    if (par.mycall[1][0]) putf("Forward:     %s\n", par.mycall[1]);
    putf("\n");
    readtext("info");
}

void cmd_version(char*, int)
{
    const std::int32_t now = utctime();
    putf("Date: %s\n", datestr(now, 12));
    putf("\nVelomar V1.07b3 (DOS)");
    if (par.callformat) putf(" (CB)");
    putf("\n");
    putf("Compiled Dec 17 2006 15:26:04");
    putf(" with support for:\n");
    putfeatures();
    // A start time of 0, from an unset hook or from the hook itself, shows an uptime of zero
    // instead of the seconds since 1970.
    const std::int32_t start = helper_hooks.starttime ? helper_hooks.starttime() : 0;
    putf("Uptime: %s\n", durstr(start ? now - start : 0, 0));
    putf("%s\n", cmdhooks.cputext ? cmdhooks.cputext() : "CPU: ??");
    putf("PR-Interface: %s\n", cmdhooks.l2text ? cmdhooks.l2text() : "none");
    putf("Available Memory                            : %s kB\n", freemem_text());
    putpath("Info-Path:", par.infopath);
    putpath("User-Path:", par.userpath);
    putpath("VMR-Home: ", ".");
}

void cmd_whoami(char*, int)
{
    const session_t* s = cursession();
    if (!s) return;
    // The two extra bytes leave room for the blank behind the name and the closing NUL. An empty
    // name leaves the buffer empty, giving "You are (CALL)." without a stray blank.
    char name[sizeof s->user.name + 2] = "";
    if (s->user.name[0]) std::snprintf(name, sizeof name, "%.*s ", int(sizeof s->user.name - 1),
                                       s->user.name);
    putf("You are %s(%s).\n", name, s->usercall);
}

} // namespace vm
