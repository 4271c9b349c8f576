// fileutil.cpp — file copies and file facts.
#include "kernel/fileutil.h"

#include "kernel/box.h"
#include "kernel/sema.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vm {

namespace {

// Copies files and answers questions about size, time and free space. fcopy() writes to a
// temporary neighbour of the destination and renames it at the end, so a failed copy does not
// touch the old file. The size and time queries share stat_path(), which resolves the path first,
// and report failure as 0.
constexpr std::size_t COPYBLOCK = 8192;
constexpr long DISKRESERVE_KB = 1000;

bool stat_path(const char* path, struct stat& st) {
    if (!path || !path[0]) return false;
    char name[PATH_MAX];
    canonpath(path, name, sizeof name);
    return stat(name, &st) == 0;
}

// Copies all of in to out; false on a read or write error.
bool copy_blocks(FILE* in, FILE* out) {
    std::vector<char> buf(COPYBLOCK);
    for (;;) {
        std::size_t n = std::fread(buf.data(), 1, buf.size(), in);
        if (n && std::fwrite(buf.data(), 1, n, out) != n) return false;
        // A short read means end of file or an error, and ferror() tells which. A file of exactly
        // 16384 bytes needs a third read that returns 0.
        if (n < buf.size()) return !std::ferror(in);
        wait_event(EV_SLICE);
    }
}

} // namespace

int fcopy(const char* source, const char* destination) {
    if (!source || !destination) return -1;
    FILE* in = s_fopen(source, "srb");
    if (!in) return -1;
    std::string tmp = std::string(destination) + ".$$$";
    FILE* out = s_fopen(tmp.c_str(), "swb");
    if (!out) {
        s_fclose(in);
        return -1;
    }
    s_fsetopt(out, 1);   // gone if the task ends before the rename
    bool ok = copy_blocks(in, out);
    // Flushed before closing so that a late write error still prevents the rename; the flush runs
    // even if the copy has failed.
    ok = std::fflush(out) == 0 && ok;
    s_fclose(in);
    s_fclose(out);
    if (ok && s_rename(tmp.c_str(), destination) == 0) return 0;
    trace(2, "fcopy", "%s to %s failed", source, destination);
    s_erase(tmp.c_str());
    return -1;
}

long filesize(const char* path) {
    struct stat st{};
    if (!stat_path(path, st)) return 0;
    return long(st.st_size);
}

std::int32_t filetime(const char* path) {
    struct stat st{};
    if (!stat_path(path, st) || !S_ISREG(st.st_mode)) return 0;
    return std::int32_t(st.st_mtime);
}

int setfiletime(const char* path, std::uint32_t packed) {
    if (!packed) return 0;
    FILE* f = s_fopen(path, "srb");
    if (!f) return -1;
    struct timespec ts[2];
    // Access and modification time both receive the converted value.
    ts[0].tv_sec = ts[1].tv_sec = dos2time(packed);
    ts[0].tv_nsec = ts[1].tv_nsec = 0;
    int rc = futimens(fileno(f), ts);
    s_fclose(f);
    return rc == 0 ? 0 : -1;
}

int disklow(long bytes) {
    // A negative size counts as 0. For 5242880 bytes the limit is 5120 + 1000 = 6120 kB.
    long limit = (bytes < 0 ? 0 : bytes / 1024) + DISKRESERVE_KB;
    return diskfree(box.home[0] ? box.home : ".", 0) < limit ? 1 : 0;
}

} // namespace vm
