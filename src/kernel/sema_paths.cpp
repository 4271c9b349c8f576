// sema_paths.cpp — file names and whole-file operations of the semaphore
// layer: the canonical on-disk form of a box path, the read-only attribute
// (the owner write bit), erasing and renaming a file once nobody holds it.
//
// The box's file names are case-insensitive by design; every name is folded to
// one on-disk form (lower case, '/' separators) before it reaches the disk or
// a semaphore, so "TEST.VMR" and "test.vmr" are one file and one semaphore.
#include "kernel/sema.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vm {

static char fold(char c) {
    if (c == '\\') return '/';
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Drops "." components and doubled separators, so "./a//b" is "a/b".
static bool skip_component(const char* p, unsigned n, const char* out) {
    const bool at_start = n == 0 || out[n - 1] == '/';
    if (!at_start) return false;
    if (*p == '/' && n > 0) return true;
    return *p == '.' && (p[1] == '/' || p[1] == '\\');
}

void canonpath(const char* in, char* out, unsigned outsize) {
    if (!outsize) return;
    unsigned n = 0;
    for (const char* p = in ? in : ""; *p && n + 1 < outsize; ++p) {
        if (skip_component(p, n, out)) {
            if (*p == '.') ++p;   // and its separator
            continue;
        }
        out[n++] = fold(*p);
    }
    out[n] = 0;
}

static void make_writable(const char* name) {
    struct stat st;
    if (stat(name, &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
        chmod(name, (st.st_mode & 07777) | S_IWUSR);
}

void resetreadonly(const char* path) {
    char name[PATH_MAX];
    canonpath(path, name, sizeof name);
    struct stat st;
    if (!name[0] || stat(name, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR))
        return;
    // Changed before the trace: its console output may yield.
    if (s_status(name) == 0) make_writable(name);
    trace(1, "resetreadonly", "%s", name);
}

// Sleeps until nobody holds the file. A task that cannot sleep (no task, or
// its lock raised while it is being ended) gives up instead of spinning.
static int wait_unheld(const char* op, const char* name, unsigned ms) {
    while (s_status(name) != 0) {
        if (wdelay(ms)) {
            trace(2, op, "busy %s", name);
            return -1;
        }
    }
    return 0;
}

int s_erase(const char* path) {
    char name[PATH_MAX];
    canonpath(path, name, sizeof name);
    if (!name[0] || wait_unheld("s_erase", name, 107) < 0) return -1;
    make_writable(name);
    return unlink(name) == 0 ? 0 : -1;
}

static int write_all(int fd, const char* p, ssize_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, p, size_t(n));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return -1;
        p += w;
        n -= w;
    }
    return 0;
}

static int copy_fd(int in, int out) {
    char buf[8192];
    for (;;) {
        const ssize_t r = read(in, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) return 0;
        if (write_all(out, buf, r) < 0) return -1;
    }
}

static int fail_copy(int in, int out, const char* tmp) {
    const int saved = errno;
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    unlink(tmp);
    errno = saved;
    return -1;
}

int copyreplace(const char* from, const char* to) {
    char tmp[PATH_MAX];
    if (snprintf(tmp, sizeof tmp, "%s.$$$", to) >= int(sizeof tmp)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    struct stat st;
    const int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0 || fstat(in, &st) < 0) return fail_copy(in, -1, tmp);
    const int out = open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, (st.st_mode & 0777) | S_IWUSR);
    if (out < 0) return fail_copy(in, -1, tmp);
    if (copy_fd(in, out) < 0 || fdatasync(out) < 0) return fail_copy(in, out, tmp);
    close(in);
    if (close(out) < 0) return fail_copy(-1, -1, tmp);
    if (rename(tmp, to) < 0) return fail_copy(-1, -1, tmp);
    return 0;
}

static int wait_both_unheld(const char* from, const char* to) {
    for (;;) {
        unsigned ms = 0;
        if (s_status(from)) ms = 124;
        else if (s_status(to)) ms = 125;
        else return 0;
        if (wdelay(ms)) {
            trace(2, "s_rename", "busy %s", ms == 124 ? from : to);
            return -1;
        }
    }
}

int s_rename(const char* oldpath, const char* newpath) {
    char from[PATH_MAX], to[PATH_MAX];
    canonpath(oldpath, from, sizeof from);
    canonpath(newpath, to, sizeof to);
    if (!from[0] || !to[0] || wait_both_unheld(from, to) < 0) return -1;
    make_writable(from);
    if (rename(from, to) == 0) return 0;
    if (access(from, F_OK) != 0) return -1;   // nothing to move
    // rename(2) fails across file systems: copy, and drop the source only
    // when the copy is complete under the new name.
    if (copyreplace(from, to) < 0) {
        trace(2, "s_rename", "copy %s to %s errno=%d", from, to, errno);
        return -1;
    }
    if (unlink(from) < 0) trace(2, "s_rename", "unlink %s errno=%d", from, errno);
    return 0;
}

} // namespace vm
