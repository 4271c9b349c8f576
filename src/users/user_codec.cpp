// user_codec.cpp — the 640-byte record of "users4.vmr", field by field.
//
// Integers are little-endian. A string is written up to its terminator and
// the rest of its field is zero, so an encoded record never carries stale
// bytes; a decoded string is cut to fit its field. The reserved bytes
// 540..627 are not kept in memory and are written as zeros.
//
// Encoder and decoder walk the fields with a cursor in table order; the
// cursor's end (USER_RECSIZE) is what userinit checks at start-up.
#include "users/userdb.h"

#include <cstring>

namespace vm {

namespace {

// Turns a user record in memory into its disk image and back. user_encode drives a writer and
// user_decode a reader; both helpers keep just a buffer pointer and a position, so the sequence of
// calls alone decides which bytes a field occupies. The two sequences have to stay mirror images:
// a field added, resized or moved in one shifts everything after it unless the other changes too.
// The user_strings table states the string offsets a second time and must follow such a change.
struct writer {
    std::uint8_t* out;
    int pos = 0;
    // Copies at most size - 1 characters, so the field ends in a zero byte. With size 7, "ABC"
    // gives three characters and four zeros; a seven-character text loses its last one.
    void str(const char* s, int size) {
        int n = 0;
        while (n < size - 1 && s[n]) ++n;
        std::memcpy(out + pos, s, std::size_t(n));
        std::memset(out + pos + n, 0, std::size_t(size - n));
        pos += size;
    }
    void u8(std::uint8_t v) { out[pos++] = v; }
    // Low byte first, whatever the byte order of the machine: 0x1234 becomes 34 12. Going byte by
    // byte also lets a field start at an odd offset, as fdelay does at 419.
    void u16(std::uint16_t v) {
        out[pos] = std::uint8_t(v);
        out[pos + 1] = std::uint8_t(v >> 8);
        pos += 2;
    }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out[pos + i] = std::uint8_t(v >> (8 * i));
        pos += 4;
    }
    void i32(std::int32_t v) { u32(std::uint32_t(v)); }
    void zero(int size) {
        std::memset(out + pos, 0, std::size_t(size));
        pos += size;
    }
};

struct reader {
    const std::uint8_t* in;
    int pos = 0;
    // Takes over the whole field, including whatever follows the terminator, then forces the last
    // byte to zero. The target array must hold at least size bytes.
    void str(char* s, int size) {
        std::memcpy(s, in + pos, std::size_t(size));
        s[size - 1] = 0;
        pos += size;
    }
    std::uint8_t u8() { return in[pos++]; }
    std::uint16_t u16() {
        const std::uint16_t v = std::uint16_t(in[pos] | in[pos + 1] << 8);
        pos += 2;
        return v;
    }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        // The cast comes before the shift because a byte of 0x80 or more moved up by 24 bits does
        // not fit a signed int.
        for (int i = 0; i < 4; ++i) v |= std::uint32_t(in[pos + i]) << (8 * i);
        pos += 4;
        return v;
    }
    std::int32_t i32() { return std::int32_t(u32()); }
    void skip(int size) { pos += size; }
};

} // namespace

// The string fields with their offsets and sizes, in record order.
const user_strfield user_strings[] = {
    {"call", 0, 7},        {"name", 7, 15},        {"qth", 22, 31},
    {"zip", 54, 9},        {"mybbs", 64, 40},      {"lastvia", 109, 10},
    {"newcall", 119, 7},   {"prompt", 126, 21},    {"speech", 147, 4},
    {"password", 151, 40}, {"reject", 191, 80},    {"command", 271, 21},
    {"ufwd", 368, 40},     {"ttypw", 410, 9},      {"awaymsg", 439, 80},
    {"notification", 522, 7}, {"text529", 529, 9},
};
const int user_nstrings = int(sizeof user_strings / sizeof user_strings[0]);

// Looks at the encoded bytes because decoding forces a terminator and so hides a missing one. A
// 7-byte field holding "ABC" and zeros gives 3; seven nonzero bytes give 7.
int user_rawlen(const std::uint8_t* in, int offset, int size) {
    const void* nul = std::memchr(in + offset, 0, std::size_t(size));
    return nul ? int(static_cast<const std::uint8_t*>(nul) - (in + offset)) : size;
}

int user_encode(const user_t& u, std::uint8_t out[USER_RECSIZE]) {
    writer w{out};
    w.str(u.call, 7);
    w.str(u.name, 15);
    w.str(u.qth, 31);
    w.u8(u.qthset);
    w.str(u.zip, 9);
    w.u8(u.zipset);
    w.str(u.mybbs, 40);
    w.u8(u.mybbsok);
    w.i32(u.mybbstime);
    w.str(u.lastvia, 10);
    w.str(u.newcall, 7);
    w.str(u.prompt, 21);
    w.str(u.speech, 4);
    w.str(u.password, 40);
    w.str(u.reject, 80);
    w.str(u.command, 21);
    w.u16(u.helplevel);
    w.u32(u.logins);
    w.u16(u.lf);
    w.u16(u.lines);
    w.u8(u.nopurge);
    w.u8(u.nameset);
    w.i32(u.lastlogin);
    w.i32(u.checktime);
    w.i32(u.quittime);
    w.i32(u.loadtime);
    w.u32(u.mailsent);
    w.u32(u.mailrcvd);
    w.u32(u.mailread);
    w.u32(u.quotaused);
    for (std::uint32_t m : u.optmask) w.u32(m);
    w.str(u.ufwd, 40);
    w.u8(u.loginpwtype);
    w.u8(u.sfpwtype);
    w.str(u.ttypw, 9);
    w.u16(u.fdelay);
    w.u16(u.fhold);
    w.u16(u.status);
    w.u8(u.readlock);
    w.u8(u.rlimit);
    w.u8(u.pwline);
    w.u8(u.echo);
    w.u16(u.paclen);
    w.u8(u.dirformat);
    w.u8(u.binmode);
    w.u8(u.flag433);
    w.u8(u.away);
    w.i32(u.awayend);
    w.str(u.awaymsg, 80);
    w.u8(u.flag519);
    w.u8(u.flag520);
    w.u8(u.fbbcheckmode);
    w.str(u.notification, 7);
    w.str(u.text529, 9);
    w.u8(u.flag538);
    w.u8(u.httpsurface);
    w.zero(1 + 87);           // 540 and 541..627
    // The older 16-bit record number and chain link sit in these four bytes; carrying them as one
    // value lets relink_records split them later.
    w.u32(u.oldlink);
    w.u32(u.recno);
    w.u32(u.next);
    return w.pos;
}

// Fills a local record first and assigns it whole at the end, so nothing of the previous contents
// of u_r survives.
void user_decode(const std::uint8_t in[USER_RECSIZE], user_t& u_r) {
    user_t u{};
    reader r{in};
    r.str(u.call, 7);
    r.str(u.name, 15);
    r.str(u.qth, 31);
    u.qthset = r.u8();
    r.str(u.zip, 9);
    u.zipset = r.u8();
    r.str(u.mybbs, 40);
    u.mybbsok = r.u8();
    u.mybbstime = r.i32();
    r.str(u.lastvia, 10);
    r.str(u.newcall, 7);
    r.str(u.prompt, 21);
    r.str(u.speech, 4);
    r.str(u.password, 40);
    r.str(u.reject, 80);
    r.str(u.command, 21);
    u.helplevel = r.u16();
    u.logins = r.u32();
    u.lf = r.u16();
    u.lines = r.u16();
    u.nopurge = r.u8();
    u.nameset = r.u8();
    u.lastlogin = r.i32();
    u.checktime = r.i32();
    u.quittime = r.i32();
    u.loadtime = r.i32();
    u.mailsent = r.u32();
    u.mailrcvd = r.u32();
    u.mailread = r.u32();
    u.quotaused = r.u32();
    for (std::uint32_t& m : u.optmask) m = r.u32();
    r.str(u.ufwd, 40);
    u.loginpwtype = r.u8();
    u.sfpwtype = r.u8();
    r.str(u.ttypw, 9);
    u.fdelay = r.u16();
    u.fhold = r.u16();
    u.status = r.u16();
    u.readlock = r.u8();
    u.rlimit = r.u8();
    u.pwline = r.u8();
    u.echo = r.u8();
    u.paclen = r.u16();
    u.dirformat = r.u8();
    u.binmode = r.u8();
    u.flag433 = r.u8();
    u.away = r.u8();
    u.awayend = r.i32();
    r.str(u.awaymsg, 80);
    u.flag519 = r.u8();
    u.flag520 = r.u8();
    u.fbbcheckmode = r.u8();
    r.str(u.notification, 7);
    r.str(u.text529, 9);
    u.flag538 = r.u8();
    u.httpsurface = r.u8();
    // Moves the cursor from 540 to 628, where oldlink begins; without it the last three numbers
    // would be read from the reserved bytes.
    r.skip(1 + 87);
    u.oldlink = r.u32();
    u.recno = r.u32();
    u.next = r.u32();
    u_r = u;
}

} // namespace vm
