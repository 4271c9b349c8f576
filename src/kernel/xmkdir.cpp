// xmkdir.cpp — creating the directories of a box path.
#include "kernel/fileutil.h"

#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/trace.h"

#include <cstring>
#include <sys/stat.h>

namespace vm {

namespace {

constexpr unsigned MAXPATH = 50;

// Board names may hold any printable character a partner sends, but none
// that steers a path or a shell: no '\', ':', blanks, quotes, wildcards.
constexpr const char* PATH_EXTRA = "/_-#$!&+=@~%.";

bool path_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c && std::strchr(PATH_EXTRA, c);
}

bool is_dir(const char* path) {
    struct stat st{};
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_nondir(const char* path) {
    struct stat st{};
    return lstat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

// A plain file in the way of a directory is kept as name + ".bak".
void move_aside(const char* path) {
    char bak[MAXPATH + 8];
    std::snprintf(bak, sizeof bak, "%s.bak", path);
    trace(2, "xmkdir", "file %s erased", path);
    if (s_rename(path, bak) < 0) trace(2, "xmkdir", "rename %s failed", path);
}

void make_one(const char* path) {
    if (is_nondir(path)) move_aside(path);
    mkdir(path, 0755);
}

} // namespace

bool safe_boxpath(const char* path) {
    if (!path || !path[0] || path[0] == '/') return false;
    if (std::strstr(path, "..")) return false;
    for (const char* p = path; *p; p++)
        if (!path_char(*p)) return false;
    return true;
}

int xmkdir(const char* path) {
    if (!path) return -1;
    char p[MAXPATH + 1];
    if (std::strlen(path) > MAXPATH) trace(3, "xmkdir", "path %s too long", path);
    std::strncpy(p, path, MAXPATH);
    p[MAXPATH] = 0;
    strlwr_ascii(p);
    if (!safe_boxpath(p)) {
        trace(2, "xmkdir", "path %s refused", p);
        return -1;
    }
    if (is_dir(p)) return 0;
    for (char* q = p + 1; *q; q++) {
        if (*q != '/') continue;
        *q = 0;
        make_one(p);
        *q = '/';
    }
    make_one(p);
    return is_dir(p) ? 0 : -1;
}

} // namespace vm
