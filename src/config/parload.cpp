// parload.cpp — loading "init.vmr", and parameter lines typed by the sysop.
//
// Every load starts from the defaults and ends with a save, so the file on
// disk is always in the canonical layout (comments and unknown lines of a
// hand-edited file do not survive it).
#include "config/hooks.h"
#include "config/params.h"
#include "config/params_private.h"
#include "kernel/hooks.h"
#include "kernel/sema.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "kernel/systime.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace vm {

namespace {

constexpr const char* INIT = "init.vmr";
constexpr const char* IMPORT = "vmr.ini";
constexpr int MAXLINE = 254;

long file_size(const char* path)
{
    struct stat st;
    return ::stat(path, &st) == 0 ? long(st.st_size) : 0;
}

// Reads one line of at most MAXLINE characters without its line end; the rest
// of a longer line is dropped, so that its tail is never taken for a line of
// its own. Returns 0 at the end of the file.
int read_line(FILE* f, char* buf)
{
    if (!std::fgets(buf, MAXLINE + 1, f))
        return 0;
    const std::size_t n = std::strlen(buf);
    if (n && buf[n - 1] == '\n') {
        buf[n - 1] = '\0';
    } else {
        int c;
        while ((c = std::getc(f)) != EOF && c != '\n') {
        }
    }
    std::size_t len = std::strlen(buf);
    while (len && (buf[len - 1] == ' ' || buf[len - 1] == '\r'))
        buf[--len] = '\0';
    return 1;
}

// Returns 0 when the file could not be read to its end.
int read_init()
{
    FILE* f = s_fopen(INIT, "srt");
    if (!f)
        return 1;              // a missing file leaves the defaults
    char line[MAXLINE + 2];
    for (int n = 0; read_line(f, line); ++n)
        if (!mbinitbef(line, 1))
            trace(1, "ini", "line %d: %s", n, line);
    const int ok = !std::ferror(f);
    if (!ok)
        trace(2, "ini", "read errno=%d", errno);
    s_fclose(f);
    return ok;
}

// Without MYCALL the box answers on its call with SSID 8 (logins) and 7
// (forward); a single given call gets the forward call beside it.
void derive_mycalls()
{
    int count = 0;
    while (count < MAXMYCALL && par.mycall[count][0])
        ++count;
    if (params_detail::valid_call(par.boxcall)) {
        if (count == 0)
            std::snprintf(par.mycall[count++], sizeof par.mycall[0], "%s-8", par.boxcall);
        if (count == 1)
            std::snprintf(par.mycall[count++], sizeof par.mycall[0], "%s-7", par.boxcall);
    }
    if (cfghooks.set_mycalls)
        cfghooks.set_mycalls(par.mycall, count);
}

void show(const char* text)
{
    if (hooks.output)
        hooks.output(text);
    else
        std::fputs(text, stdout);
}

} // namespace

void parload()
{
    setfuncname("ini");
    par = params_t{};
    par.loadtime = systime();
    if (file_size(IMPORT) > file_size(INIT))
        s_rename(IMPORT, INIT);
    // A file read only in part must not be replaced by what was read of it.
    if (read_init())
        parsave();
    derive_mycalls();
    if (cfghooks.own_hadr)
        cfghooks.own_hadr();
}

int parcommand(const char* line)
{
    if (!mbinitbef(line, 0))
        return 0;
    parsave();

    while (*line == ' ' || *line == ',')
        ++line;
    char key[19];
    std::size_t n = std::strcspn(line, " =");
    if (n > sizeof key - 1)
        n = sizeof key - 1;
    std::memcpy(key, line, n);
    key[n] = '\0';
    if (!n)
        return 1;

    FILE* f = s_fopen(INIT, "srt");
    if (!f)
        return 1;
    char text[MAXLINE + 2];
    while (read_line(f, text)) {
        if (::strncasecmp(text, key, n) == 0) {
            std::strcat(text, "\n");
            show(text);
        }
    }
    s_fclose(f);
    return 1;
}

} // namespace vm
