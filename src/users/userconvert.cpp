// userconvert.cpp — conversions from the two older formats.
//
// "users.vmr": 512-byte records, little-endian (old offset → field):
//     0 call        7 name       22 mybbs (25; used when 378 is empty)
//    47 prompt     68 speech     72 password   112 reject   192 command
//   213 helplevel(2) 215 lines(2) 217 nopurge   218 nameset
//   219 lastlogin  223 checktime 227 quittime  231 mailsent  235 mailrcvd
//   239 mailread   243 logins    247 mybbsok   248 optmask(32) 280 lf(2)
//   282 byte 519   283 mybbstime 287 ttypw     296 loadtime  300 quotaused
//   304 status(2)  306 lastvia   316 readlock  317 pwline    318 echo
//   319 fdelay(2)  321 fhold(2)  323 rlimit    324 ufwd      364 loginpwtype
//   365 sfpwtype   366 newcall   373 paclen(2) 375 dirformat 376 binmode
//   377 byte 433   378 mybbs(40) 418 away      500 recno     504 next
//
// "userhash.vmr": 65536 slots of 2 bytes; the 640-byte records of that time
// kept their own number and chain link as 16-bit values at 628 and 630.
#include "users/userdb.h"

#include "kernel/sema.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace vm {

namespace {

// Brings user files of two earlier layouts into the current one, each through its own entry point
// that returns 1 when the new files are in place. Both build their output under a temporary "$$$"
// name, close it, and rename it only after the copying has succeeded. usersfile_newformat picks
// fields out of the 512-byte records and then has the result reorganised; userhashconvert widens
// the hash slots and moves the 16-bit links inside the records to their 32-bit fields.
// run_conversions calls them in that order.
constexpr int OLDRECSIZE = 512;

// A view onto one raw record; the buffer belongs to the caller and no offset is checked, so each
// must lie within the 512 bytes.
struct oldrec {
    const std::uint8_t* p;
    // Stops at a zero byte, at the end of the old field or when out is full, whichever comes
    // first, so an old field without a terminator does not run into its neighbour.
    void str(int off, int size, char* out, int outsize) const {
        int n = 0;
        while (n < size && n < outsize - 1 && p[off + n]) ++n;
        std::memcpy(out, p + off, std::size_t(n));
        out[n] = 0;
    }
    std::uint8_t u8(int off) const { return p[off]; }
    std::uint16_t u16(int off) const { return std::uint16_t(p[off] | p[off + 1] << 8); }
    std::uint32_t u32(int off) const {
        return std::uint32_t(p[off]) | std::uint32_t(p[off + 1]) << 8 |
               std::uint32_t(p[off + 2]) << 16 | std::uint32_t(p[off + 3]) << 24;
    }
};

void convert_strings(const oldrec& o, user_t& u) {
    o.str(0, 7, u.call, sizeof u.call);
    o.str(7, 15, u.name, sizeof u.name);
    if (o.p[378]) o.str(378, 40, u.mybbs, sizeof u.mybbs);
    else o.str(22, 25, u.mybbs, sizeof u.mybbs);
    o.str(47, 21, u.prompt, sizeof u.prompt);
    o.str(68, 4, u.speech, sizeof u.speech);
    o.str(72, 40, u.password, sizeof u.password);
    o.str(112, 80, u.reject, sizeof u.reject);
    o.str(192, 21, u.command, sizeof u.command);
    o.str(287, 9, u.ttypw, sizeof u.ttypw);
    o.str(306, 10, u.lastvia, sizeof u.lastvia);
    o.str(324, 40, u.ufwd, sizeof u.ufwd);
    o.str(366, 7, u.newcall, sizeof u.newcall);
    // The old record has no source for these two. Their set flags are not filled in here either,
    // and while a flag is zero setwp may replace the "?".
    std::strcpy(u.qth, "?");
    std::strcpy(u.zip, "?");
}

void convert_numbers(const oldrec& o, user_t& u) {
    u.helplevel = o.u16(213);
    u.lines = o.u16(215);
    u.nopurge = o.u8(217);
    u.nameset = o.u8(218);
    u.lastlogin = std::int32_t(o.u32(219));
    u.checktime = std::int32_t(o.u32(223));
    u.quittime = std::int32_t(o.u32(227));
    u.mailsent = o.u32(231);
    u.mailrcvd = o.u32(235);
    u.mailread = o.u32(239);
    u.logins = o.u32(243);
    u.mybbsok = o.u8(247);
    for (int i = 0; i < 8; ++i) u.optmask[i] = o.u32(248 + 4 * i);
    u.lf = o.u16(280);
    u.flag519 = o.u8(282);
    u.mybbstime = std::int32_t(o.u32(283));
    u.loadtime = std::int32_t(o.u32(296));
    u.quotaused = o.u32(300);
    u.status = o.u16(304);
    u.readlock = o.u8(316);
    u.pwline = o.u8(317);
    u.echo = o.u8(318);
    u.fdelay = o.u16(319);
    u.fhold = o.u16(321);
    u.rlimit = o.u8(323);
    u.loginpwtype = o.u8(364);
    u.sfpwtype = o.u8(365);
    u.paclen = o.u16(373);
    u.dirformat = o.u8(375);
    u.binmode = o.u8(376);
    u.flag433 = o.u8(377);
    u.away = o.u8(418);
    // These stay valid as record numbers because convert_users writes record n back to position n.
    u.recno = o.u32(500);
    u.next = o.u32(504);
}

// A short read counts as failure, so end of file and an error look alike to the callers. A
// 1300-byte users file yields records 0 and 1, and the 276 bytes left over are ignored.
int read_at(int handle, void* buf, std::size_t n, off_t at) {
    const int fd = s_fd(handle);
    return fd >= 0 && pread(fd, buf, n, at) == ssize_t(n) ? 0 : -1;
}

void take_purgereorg() {
    while (!semalock("purgereorg"))
        if (wdelay(100)) return;   // no task to wait in: nobody else can hold it
}

// Fails only when a write fails; the first unsuccessful read just ends the loop. Each round starts
// from a fresh user_t, so fields the old layout lacks do not leak in from the record before.
int convert_users(int in, int out, long& count) {
    std::uint8_t raw[OLDRECSIZE];
    for (std::uint32_t n = 0; read_at(in, raw, sizeof raw, off_t(n) * OLDRECSIZE) == 0; ++n) {
        user_t u{};
        const oldrec o{raw};
        convert_strings(o, u);
        convert_numbers(o, u);
        if (user_write(out, n, u) < 0) return -1;
        ++count;
        wait_event(EV_SLICE);
    }
    return 0;
}

int convert_slots(int in, int out) {
    std::uint8_t b[2];
    for (int slot = 0; slot < USERHASH_SLOTS; ++slot) {
        // A short old file ends the copy early; the remaining slots are already zero because
        // userhashconvert ran hashinit first.
        if (read_at(in, b, 2, off_t(slot) * 2) < 0) break;
        if (hash_write(out, std::uint16_t(slot), std::uint32_t(b[0] | b[1] << 8)) < 0) return -1;
    }
    return 0;
}

int relink_records(int in, int out) {
    user_t u{};
    for (std::uint32_t n = 0; user_read(in, n, u) == 0; ++n) {
        // oldlink holds the old number in its low half and the link in its high half: 0x00050012
        // gives recno 18 and next 5. A record whose next is already set is left alone.
        if (u.next == 0) {
            u.next = u.oldlink >> 16;
            u.recno = u.oldlink & 0xFFFF;
        }
        if (user_write(out, n, u) < 0) return -1;
        wait_event(EV_SLICE);
    }
    return 0;
}

} // namespace

int usersfile_newformat() {
    setfuncname("usersfile_newformat");
    trace(0, "usersfile_newformat", "start converting");
    const int in = s_open("users.vmr", "lrb");
    if (in < 0) return 0;
    int out = -1;
    if (create_private("users4.$$$") == 0) out = s_open("users4.$$$", "lwb");
    long count = 0;
    const int rc = out < 0 ? -1 : convert_users(in, out, count);
    s_close(in);
    if (out >= 0) s_close(out);
    if (rc < 0) {
        trace(2, "usersfile_newformat", "write users4.$$$ errno=%d", errno);
        s_erase("users4.$$$");
        return 0;
    }
    trace(0, "usersfile_newformat", "%ld users converted", count);
    // Once this name exists, run_conversions no longer starts this conversion, so a us_open made
    // from here on goes straight to the new file.
    if (s_rename("users4.$$$", "users4.vmr") < 0) return 0;
    take_purgereorg();
    reorguser(0);
    semaunlock("purgereorg");
    return 1;
}

int userhashconvert() {
    setfuncname("userhashconvert");
    trace(0, "userhashconvert", "converting format userhash.vmr->userh2.vmr");
    s_erase("userhash.$$$");
    s_erase("users4.$$$");
    const int hin = s_open("userhash.vmr", "lrb");
    const int hout = hin < 0 ? -1 : s_open("userhash.$$$", "lwb");
    int rc = hout < 0 || hashinit(hout) < 0 ? -1 : convert_slots(hin, hout);
    if (hin >= 0) s_close(hin);
    if (hout >= 0) s_close(hout);
    // Asked once and reused for the final rename, so the records are replaced only if they were
    // converted.
    const bool have_users = access("users4.vmr", F_OK) == 0;
    if (rc == 0 && have_users) {
        const int din = s_open("users4.vmr", "lrb");
        int dout = -1;
        if (din >= 0 && create_private("users4.$$$") == 0) dout = s_open("users4.$$$", "lwb");
        rc = dout < 0 ? -1 : relink_records(din, dout);
        if (din >= 0) s_close(din);
        if (dout >= 0) s_close(dout);
    }
    if (rc < 0) {
        trace(2, "userhashconvert", "errno=%d", errno);
        s_erase("userhash.$$$");
        s_erase("users4.$$$");
        return 0;
    }
    if (s_rename("userhash.$$$", "userh2.vmr") < 0) return 0;
    if (have_users && s_rename("users4.$$$", "users4.vmr") < 0) return 0;
    return 1;
}

} // namespace vm
