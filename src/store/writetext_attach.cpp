// writetext_attach.cpp — ".attach <file>" in a sysop's message: the file
// becomes the message's binary part, read from the file as if the sysop had
// sent it by AutoBIN. Only files below the home directory can be attached,
// so a message can never carry the box's surroundings out.
#include "store/body.h"

#include "commands/output.h"
#include "commands/session.h"
#include "forward/crc.h"
#include "kernel/fileutil.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace vm {

namespace {

constexpr int ATTACHPATH = 256;
constexpr int TRANSFERNAME = 80;

bool has_dotdot(const char* path)
{
    const char* p = path;
    while (*p) {
        const char* end = std::strchr(p, '/');
        const std::size_t n = end ? std::size_t(end - p) : std::strlen(p);
        if (n == 2 && p[0] == '.' && p[1] == '.') return true;
        if (!end) break;
        p = end + 1;
    }
    return false;
}

bool regular(const char* path)
{
    struct stat st{};
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

int attach_path_ok(const char* path)
{
    if (!path || !path[0] || path[0] == '/' || std::strchr(path, ':') || has_dotdot(path)) return 0;
    for (const char* p = path; *p; ++p)
        if (static_cast<unsigned char>(*p) < ' ') return 0;
    if (!regular(path)) return 0;
    // a link inside the home may still point out of it
    char home[PATH_MAX], real[PATH_MAX];
    if (!realpath(".", home) || !realpath(path, real)) return 0;
    const std::size_t n = std::strlen(home);
    return !std::strncmp(real, home, n) && real[n] == '/';
}

int attach(char* line, int size)
{
    session_t* s = cursession();
    tcb* t = curtcb();
    if (!s || !t) return 0;
    char path[ATTACHPATH];
    std::snprintf(path, sizeof path, "%s", line + 8);
    replace_all(path, '\\', '/');
    rtrim(path);
    if (!path[0]) {
        putf("\".attach\" without a filename is not working.\n");
        return 0;
    }
    if (!attach_path_ok(path)) {
        trace(1, "writetext", "attach %s refused", path);
        putm(170, path);
        return 0;
    }
    crcthp crc;
    const int handle = crc.add_file(path, 0) == 0 ? s_open(path, "lrb") : -1;
    if (handle < 0) {
        putm(170, path);
        return 0;
    }
    const char* slash = std::strrchr(path, '/');
    char name[TRANSFERNAME + 1];
    std::snprintf(name, sizeof name, "%.*s", TRANSFERNAME, slash ? slash + 1 : path);
    std::snprintf(line, std::size_t(size), "#BIN#%05lu#|%05u#$%08lX#%s\n", static_cast<unsigned long>(filesize(path)),
                  unsigned(crc.value()), static_cast<unsigned long>(filetime(path)), name);
    if (t->inkind == IO_FILE) {
        s->savedinfile = s->infile;
        s->savedinkind = std::uint8_t(t->inkind);
    }
    s->previnkind = std::uint8_t(t->inkind);
    s->infile = handle;
    t->inkind = IO_FILE;
    return 1;
}

} // namespace vm
