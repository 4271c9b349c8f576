// reorguser.cpp — the reorganisation of the user database: every record is
// validated, cleaned and appended to new files "users.$$$" / "userhash.$$$",
// which then replace "users4.vmr" / "userh2.vmr".
//
// The old files stay in place until the new ones are complete: ".bak" copies
// are made first (a hard link where the file system allows it), then each new
// file is renamed over its old name, so the box is never without
// "users4.vmr". Both renames run with the task locked, so no other task sees
// the new records with the old hash file.
#include "users/userdb.h"

#include "commands/output.h"
#include "config/params.h"
#include "kernel/box.h"
#include "kernel/callcheck.h"
#include "kernel/fileutil.h"
#include "kernel/sema.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vm {

namespace {

constexpr std::int32_t FUTURE_LIMIT = 2529000;   // seconds a home BBS time may lie ahead
constexpr int MAXTRACED = 100;                   // "data error" lines per run

struct reorg_run {
    int old = -1, data = -1, hash = -1;
    unsigned long kept = 0, errors = 0, deleted = 0;
    std::int32_t now = 0;
    long keepdays = 0;
    int purge = 0;
};

void error(reorg_run& r, const char* call) {
    if (r.errors++ < MAXTRACED) trace(1, "reorguser", "data error %s", call);
}

void close_all(reorg_run& r) {
    if (r.old >= 0) s_close(r.old);
    if (r.data >= 0) s_close(r.data);
    if (r.hash >= 0) s_close(r.hash);
    r.old = r.data = r.hash = -1;
}

int give_up(reorg_run& r) {
    close_all(r);
    s_erase("userhash.$$$");
    s_erase("users.$$$");
    return 0;
}

int read_raw(int handle, std::uint32_t recno, std::uint8_t (&raw)[USER_RECSIZE]) {
    const int fd = s_fd(handle);
    const ssize_t n = fd < 0 ? -1 : pread(fd, raw, sizeof raw, off_t(recno) * USER_RECSIZE);
    return n == ssize_t(sizeof raw) ? 0 : -1;
}

bool flag_ok(unsigned v, unsigned max) { return v <= max; }

// The checks of the "valid" column that only count an error.
void check_fields(reorg_run& r, const std::uint8_t (&raw)[USER_RECSIZE], const user_t& u) {
    for (int i = 0; i < user_nstrings; ++i) {
        const user_strfield& f = user_strings[i];
        if (user_rawlen(raw, f.offset, f.size) >= f.size) error(r, u.call);
    }
    const unsigned flags[][2] = {
        {u.qthset, 1}, {u.zipset, 1}, {u.mybbsok, 1}, {u.helplevel, 2}, {u.lf, 6},
        {u.nopurge, 1}, {u.nameset, 1}, {u.fdelay, 60}, {u.fhold, 1}, {u.status, 15},
        {u.readlock, 2}, {u.rlimit, 1}, {u.pwline, 1}, {u.echo, 1}, {u.paclen, 256},
        {u.dirformat, 1}, {u.binmode, 4}, {u.flag433, 1}, {u.away, 1}, {u.flag519, 1},
        {u.flag520, 1}, {u.fbbcheckmode, 1}, {u.flag538, 1}, {u.httpsurface, 2},
    };
    for (const auto& f : flags)
        if (!flag_ok(f[0], f[1])) error(r, u.call);
    const std::int32_t times[] = {u.mybbstime, u.lastlogin, u.checktime, u.quittime, u.loadtime};
    for (std::int32_t t : times)
        if (t > r.now) error(r, u.call);
}

bool purged(const reorg_run& r, const user_t& u) {
    if (!r.purge || u.name[0]) return false;
    const long limit = (u.mybbsok ? 2 : 1) * r.keepdays * 86400L;
    return long(r.now) - long(u.mybbstime) > limit;
}

// 1 keep (cleaned in u), 0 drop.
int validate(reorg_run& r, const std::uint8_t (&raw)[USER_RECSIZE], user_t& u) {
    if (purged(r, u)) {
        ++r.deleted;
        return 0;
    }
    if (u.mybbstime > r.now + FUTURE_LIMIT) {
        u.mybbs[0] = 0;
        u.mybbsok = 0;
        u.mybbstime = 0;
        error(r, u.call);
    }
    if (!u.call[0]) {
        ++r.deleted;
        return 0;
    }
    if (user_rawlen(raw, 0, 7) > 6 || user_rawlen(raw, 410, 9) > 8 || !callcheck(u.call)) {
        error(r, u.call);
        return 0;
    }
    if (u.mybbs[0] && hadrcheck(u.mybbs) != 1) {
        u.mybbs[0] = 0;
        u.mybbsok = 0;
        error(r, u.call);
    }
    check_fields(r, raw, u);
    return 1;
}

// 1 appended or dropped as a double, -1 the new files failed.
int append(reorg_run& r, user_t& u) {
    user_t have{};
    const int found = user_find(r.data, r.hash, u.call, have);
    if (found < 0) return -1;
    if (found) {
        trace(1, "reorguser", "double %s", u.call);
        ++r.errors;
        return 1;
    }
    if (!newuser(&u, r.data, r.hash)) return -1;
    ++r.kept;
    return 1;
}

bool stop_requested() {
    return box.shutdown_req || (cursession() && stoptest());
}

int copy_records(reorg_run& r) {
    std::uint8_t raw[USER_RECSIZE];
    user_t u{};
    if (read_raw(r.old, 0, raw) == 0) user_decode(raw, u);
    userdefaults("DUMMY", &u);
    u.recno = u.next = 0;
    if (user_write(r.data, 0, u) < 0) return -1;
    for (std::uint32_t n = 1; read_raw(r.old, n, raw) == 0; ++n) {
        wait_event(EV_YIELD);
        if ((n & 31) == 0 && stop_requested()) {
            trace(1, "reorguser", "stopped at %lu", (unsigned long)n);
            return -1;
        }
        user_decode(raw, u);
        if (validate(r, raw, u) && append(r, u) < 0) {
            trace(2, "reorguser", "write users.$$$ errno=%d", errno);
            return -1;
        }
        if (n % 5000 == 0) trace(1, "reorguser", "%lu:%s", (unsigned long)n, u.call);
    }
    return 0;
}

int open_new(reorg_run& r) {
    if (create_private("users.$$$") < 0) return -1;
    r.data = s_open("users.$$$", "lwb");
    if (r.data < 0) return -1;
    r.hash = s_open("userhash.$$$", "lwb");
    if (r.hash < 0 || hashinit(r.hash) < 0) return -1;
    return 0;
}

int sync_new(reorg_run& r) {
    return fdatasync(s_fd(r.data)) < 0 || fdatasync(s_fd(r.hash)) < 0 ? -1 : 0;
}

// A second name for the old file: a hard link, else a copy.
int keep_copy(const char* from, const char* to) {
    if (link(from, to) == 0) return 0;
    return copyreplace(from, to);
}

int make_baks() {
    if (keep_copy("users4.vmr", "users4.bak") < 0) return -1;
    chmod("users4.bak", 0600);
    if (access("userh2.vmr", F_OK) != 0) return 0;   // converted from a format without it
    return keep_copy("userh2.vmr", "userh2.bak");
}

bool held() { return s_status("users4.vmr") || s_status("userh2.vmr"); }

// 1 the new files are in place, 0 nothing changed, -1 the hash could not follow.
int install_new() {
    while (held())
        if (wdelay(100)) return 0;
    t_lock();
    int rc = 0;
    if (s_rename("users.$$$", "users4.vmr") == 0) {
        rc = 1;
        if (s_rename("userhash.$$$", "userh2.vmr") < 0)
            rc = copyreplace("users4.bak", "users4.vmr") == 0 ? 0 : -1;
    }
    if (rc != 0) {
        clearusercache();
        set_lastreorg(systime());
    }
    t_unlock(0);
    return rc;
}

} // namespace

int reorguser(int purge) {
    setfuncname("reorguser");
    trace(1, "reorg", "userlist");
    s_erase("users4.bak");
    s_erase("userh2.bak");
    s_erase("userhash.$$$");
    s_erase("users.$$$");
    if (disklow(filesize("users4.vmr"))) {
        trace(2, "reorguser", "disk full");
        return 0;
    }
    reorg_run r;
    r.purge = purge;
    r.now = systime();
    r.keepdays = 2L * par.userlife < 180 ? 180 : 2L * par.userlife;
    r.old = s_open("users4.vmr", "lrb");
    if (r.old < 0) {
        trace(2, "reorguser", "open users4.vmr errno=%d", errno);
        return give_up(r);
    }
    if (open_new(r) < 0) {
        trace(2, "reorguser", "create users.$$$ errno=%d", errno);
        return give_up(r);
    }
    if (copy_records(r) < 0) return give_up(r);
    if (sync_new(r) < 0) {
        trace(2, "reorguser", "sync users.$$$ errno=%d", errno);
        return give_up(r);
    }
    close_all(r);
    trace(0, "reorguser", "%lu user, %lu errors, %lu deleted", r.kept, r.errors, r.deleted);
    if (make_baks() < 0) {
        trace(2, "reorguser", "bak errno=%d", errno);
        return give_up(r);
    }
    const int rc = install_new();
    if (rc == 0) {
        trace(2, "reorguser", "users4.vmr not replaced");
        give_up(r);
    } else if (rc < 0) {
        trace(2, "reorguser", "userh2.vmr not replaced");   // userhash.$$$ is kept
    }
    return rc > 0 ? 1 : 0;
}

} // namespace vm
