// userfiles.cpp — opening "users4.vmr" and "userh2.vmr" for one operation,
// reading and writing single records and hash slots, and walking a chain.
//
// Records and slots are read and written with positioned I/O on the
// descriptor of a shared-file handle: record n at n·640, slot h at h·4.
#include "kernel/fileutil.h"
#include "kernel/posio.h"
#include "kernel/sema.h"
#include "kernel/trace.h"
#include "users/userdb.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vm {

// Set by userinit: the first open since start-up may create missing files.
bool g_userfirstopen = true;

static long pathsize(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 ? long(st.st_size) : -1;
}

int create_private(const char* path) {
    char name[SEMA_NAMELEN + 1];
    canonpath(path, name, sizeof name);
    const int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    // The mode given to open applies only to a file it creates and is narrowed by the umask;
    // fchmod also tightens a file that was already there.
    const int rc = fchmod(fd, 0600);
    close(fd);
    return rc < 0 ? -1 : 0;
}

static void run_conversions() {
    if (pathsize("users4.vmr") < 0 && pathsize("users.vmr") >= 0) usersfile_newformat();
    // The old hash file may stay on disk: once userh2.vmr is at least as new, this test fails.
    if (pathsize("userhash.vmr") >= 0 && filetime("userhash.vmr") > filetime("userh2.vmr"))
        userhashconvert();
}

// A fresh "users4.vmr" holding only record 0.
static int create_datafile() {
    // Slots of an earlier hash file would name records the new data file does not have. open_hash
    // then finds the file missing and makes an empty one.
    s_erase("userh2.vmr");
    trace(0, "us_open", "new users4.vmr created");
    if (create_private("users4.vmr") < 0) return -1;
    const int h = s_open("users4.vmr", "sr+b");
    if (h < 0) return -1;
    user_t dummy{};
    userdefaults("DUMMY", &dummy);
    // Record 0 also makes the size one full record, so newuser computes 640 / 640 = 1 for the
    // first real user.
    if (user_write(h, 0, dummy) < 0) {
        s_close(h);
        return -1;
    }
    return h;
}

// An empty file counts as missing. After the first successful open a missing file is an error, so
// data lost at run time is not silently replaced by an empty database.
static int open_data() {
    if (pathsize("users4.vmr") > 0) {
        const int h = s_open("users4.vmr", "sr+b");
        if (h < 0) trace(4, "us_open", "user open errno=%d", errno);
        return h;
    }
    if (!g_userfirstopen) {
        trace(4, "us_open", "users not available");
        return -1;
    }
    const int h = create_datafile();
    if (h < 0) trace(4, "us_open", "user open errno=%d", errno);
    return h;
}

static int open_hash() {
    // Asked before s_open, which may create the file; only a new one gets hashinit here.
    const bool existed = pathsize("userh2.vmr") >= 0;
    if (!existed && !g_userfirstopen) {
        trace(4, "us_open", "hash fopen errno=%d", ENOENT);
        return -1;
    }
    const int h = s_open("userh2.vmr", "sr+b");
    if (h < 0) {
        trace(4, "us_open", "hash fopen errno=%d", errno);
        return -1;
    }
    if (!existed) hashinit(h);
    return h;
}

int us_open(userfiles& f) {
    run_conversions();
    f.data = open_data();
    if (f.data < 0) return -1;
    f.hash = open_hash();
    if (f.hash < 0) {
        s_close(f.data);
        f.data = -1;
        return -1;
    }
    // Cleared only now, since open_hash still needs it to create the hash file after
    // create_datafile has erased it.
    g_userfirstopen = false;
    return 0;
}

void us_close(userfiles& f) {
    if (f.hash >= 0) s_close(f.hash);
    if (f.data >= 0) s_close(f.data);
    f = userfiles{};
}

int user_read(int handle, std::uint32_t recno, user_t& u_r) {
    const int fd = s_fd(handle);
    std::uint8_t buf[USER_RECSIZE];
    // The offset is computed as off_t: record 6710887 starts at 4294967680, beyond 32 bits. On
    // failure u_r is left as it was.
    if (fd < 0 || pread_full(fd, buf, sizeof buf, off_t(recno) * USER_RECSIZE) < 0) return -1;
    user_decode(buf, u_r);
    return 0;
}

// Writing just past the last record extends the file, which is how newuser appends. There is no
// range check here; saveuser does its own before calling.
int user_write(int handle, std::uint32_t recno, const user_t& u) {
    const int fd = s_fd(handle);
    std::uint8_t buf[USER_RECSIZE];
    user_encode(u, buf);
    if (fd < 0 || pwrite_full(fd, buf, sizeof buf, off_t(recno) * USER_RECSIZE) < 0) return -1;
    return 0;
}

int hash_read(int handle, std::uint16_t slot, std::uint32_t& recno_r) {
    const int fd = s_fd(handle);
    std::uint8_t b[4];
    if (fd < 0 || pread_full(fd, b, 4, off_t(slot) * 4) < 0) return -1;
    recno_r = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
              std::uint32_t(b[3]) << 24;
    return 0;
}

int hash_write(int handle, std::uint16_t slot, std::uint32_t recno) {
    const int fd = s_fd(handle);
    const std::uint8_t b[4] = {std::uint8_t(recno), std::uint8_t(recno >> 8),
                               std::uint8_t(recno >> 16), std::uint8_t(recno >> 24)};
    if (fd < 0 || pwrite_full(fd, b, 4, off_t(slot) * 4) < 0) return -1;
    return 0;
}

long handle_size(int handle) {
    const int fd = s_fd(handle);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) < 0) return -1;
    return long(st.st_size);
}

// Missing slots read as zero: the file is only extended, never cut.
int hashinit(int handle) {
    const long size = handle_size(handle);
    if (size < 0) return -1;
    if (size >= USERHASH_SIZE) return 0;
    return ftruncate(s_fd(handle), USERHASH_SIZE) < 0 ? -1 : 0;
}

int user_find(int data, int hash, const char* call, user_t& u_r) {
    const std::uint16_t h = callhash(call);
    std::uint32_t recno = 0;
    if (hash_read(hash, h, recno) < 0) {
        trace(2, "loaduser", "read hash %s", call);
        return -1;
    }
    user_t u{};
    for (int step = 0; recno; ++step) {
        // Stops a chain that runs in a circle after 500 records. The answer is -1 rather than 0
        // because loaduser creates a new record only on 0, and a damaged chain must not lead to a
        // duplicate.
        if (step >= USER_MAXSTEPS) {
            trace(2, "loaduser", "loop %08X %08X %s", unsigned(recno), unsigned(h), call);
            return -1;
        }
        if (user_read(data, recno, u) < 0) {
            trace(2, "loaduser", "read %08X %08X %s %d", unsigned(recno), unsigned(h), call, step);
            return -1;
        }
        if (std::strcmp(u.call, call) == 0) {
            u_r = u;
            return 1;
        }
        recno = u.next;
    }
    return 0;
}

} // namespace vm
