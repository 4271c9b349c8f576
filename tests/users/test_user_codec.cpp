// The 640-byte record: every field at its offset, little-endian, and back.
#include "users/userdb.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace vm {
namespace {

// A record whose every field holds a value of its own.
user_t distinct_record() {
    user_t u{};
    std::strcpy(u.call, "DB1ABC");
    // Fourteen characters and the terminator fill the 15 bytes from offset 7 to 21 exactly, so a
    // field one byte too short would cut the text.
    std::strcpy(u.name, "Fourteen chars");
    // Thirty characters plus the terminator fill all 31 bytes from 22 to 52; the flag byte qthset
    // follows directly at 53.
    std::strcpy(u.qth, "Thirty characters of a town, x");
    u.qthset = 1;
    std::strcpy(u.zip, "D-123456");
    u.zipset = 1;
    std::strcpy(u.mybbs, "DB0XYZ.#BAY.DEU.EU");
    u.mybbsok = 1;
    u.mybbstime = 0x01020304;
    std::strcpy(u.lastvia, "PORT9ABCD");
    std::strcpy(u.newcall, "DL9NEW");
    std::strcpy(u.prompt, "(%b)-->");
    std::strcpy(u.speech, "GB");
    std::strcpy(u.password, "secretpassword");
    std::strcpy(u.reject, " SPAM ");
    std::strcpy(u.command, "D,L");
    // From here the bytes within a number differ from one another, so a wrong byte order shows up:
    // 0x0102 has to come out as 02 01.
    u.helplevel = 0x0102;
    u.logins = 0x11121314;
    u.lf = 0x0203;
    u.lines = 0x0304;
    u.nopurge = 0x21;
    u.nameset = 0x22;
    u.lastlogin = 0x21222324;
    u.checktime = 0x31323334;
    u.quittime = 0x41424344;
    u.loadtime = 0x51525354;
    u.mailsent = 0x61626364;
    u.mailrcvd = 0x71727374;
    u.mailread = 0x01234567;
    u.quotaused = 0x089ABCDE;
    // The index lands in the lowest byte, which tells the eight words apart. optmask[7] is
    // 0xA0B0C007 and is stored as 07 C0 B0 A0 at 336 + 4 * 7 = 364.
    for (int i = 0; i < 8; ++i) u.optmask[i] = 0xA0B0C000u + unsigned(i);
    std::strcpy(u.ufwd, "DB0FWD DB0DIG");
    u.loginpwtype = 0x23;
    u.sfpwtype = 0x24;
    std::strcpy(u.ttypw, "ttypass");
    u.fdelay = 0x0405;
    u.fhold = 0x0506;
    u.status = 0x0607;
    u.readlock = 0x25;
    u.rlimit = 0x26;
    u.pwline = 0x27;
    u.echo = 0x28;
    u.paclen = 0x0708;
    u.dirformat = 0x29;
    u.binmode = 0x2A;
    u.flag433 = 0x2B;
    u.away = 0x2C;
    u.awayend = 0x0A0B0C0D;
    std::strcpy(u.awaymsg, "back on monday");
    u.flag519 = 0x2D;
    u.flag520 = 0x2E;
    u.fbbcheckmode = 0x2F;
    std::strcpy(u.notification, "DK2NOT");
    std::strcpy(u.text529, "reserved");
    u.flag538 = 0x30;
    u.httpsurface = 0x31;
    u.oldlink = 0x1A1B1C1D;
    u.recno = 0x2A2B2C2D;
    u.next = 0x3A3B3C3D;
    return u;
}

// One expectation: the bytes that must stand in the encoded record from this offset on.
struct golden { int offset; std::vector<std::uint8_t> bytes; };

// The + 1 takes the terminator along, so a comparison also proves that the string ends there: "GB"
// gives three bytes, 'G', 'B' and 0.
std::vector<std::uint8_t> text(const char* s) { return {s, s + std::strlen(s) + 1}; }

// The offsets are written out as numbers rather than taken from user_strings, so a shifted layout
// cannot move the expectation with it. For the option words only the first and the last are
// listed; a wrong stride would miss the last one.
const golden golden_fields[] = {
    {0, text("DB1ABC")},
    {7, text("Fourteen chars")},
    {22, text("Thirty characters of a town, x")},
    {53, {0x01}},
    {54, text("D-123456")},
    {63, {0x01}},
    {64, text("DB0XYZ.#BAY.DEU.EU")},
    {104, {0x01}},
    {105, {0x04, 0x03, 0x02, 0x01}},      // mybbstime, low byte first
    {109, text("PORT9ABCD")},
    {119, text("DL9NEW")},
    {126, text("(%b)-->")},
    {147, text("GB")},
    {151, text("secretpassword")},
    {191, text(" SPAM ")},
    {271, text("D,L")},
    {292, {0x02, 0x01}},                  // helplevel
    {294, {0x14, 0x13, 0x12, 0x11}},      // logins
    {298, {0x03, 0x02}},                  // lf
    {300, {0x04, 0x03}},                  // lines
    {302, {0x21}},
    {303, {0x22}},
    {304, {0x24, 0x23, 0x22, 0x21}},      // lastlogin
    {308, {0x34, 0x33, 0x32, 0x31}},      // checktime
    {312, {0x44, 0x43, 0x42, 0x41}},      // quittime
    {316, {0x54, 0x53, 0x52, 0x51}},      // loadtime
    {320, {0x64, 0x63, 0x62, 0x61}},      // mailsent
    {324, {0x74, 0x73, 0x72, 0x71}},      // mailrcvd
    {328, {0x67, 0x45, 0x23, 0x01}},      // mailread
    {332, {0xDE, 0xBC, 0x9A, 0x08}},      // quotaused
    {336, {0x00, 0xC0, 0xB0, 0xA0}},      // optmask[0]
    {364, {0x07, 0xC0, 0xB0, 0xA0}},      // optmask[7]
    {368, text("DB0FWD DB0DIG")},
    {408, {0x23}},
    {409, {0x24}},
    {410, text("ttypass")},
    {419, {0x05, 0x04}},                  // fdelay
    {421, {0x06, 0x05}},                  // fhold
    {423, {0x07, 0x06}},                  // status
    {425, {0x25}}, {426, {0x26}}, {427, {0x27}}, {428, {0x28}},
    {429, {0x08, 0x07}},                  // paclen
    {431, {0x29}}, {432, {0x2A}}, {433, {0x2B}}, {434, {0x2C}},
    {435, {0x0D, 0x0C, 0x0B, 0x0A}},      // awayend
    {439, text("back on monday")},
    {519, {0x2D}}, {520, {0x2E}}, {521, {0x2F}},
    {522, text("DK2NOT")},
    {529, text("reserved")},
    {538, {0x30}}, {539, {0x31}},
    {540, {0x00}},                        // cleared flag byte
    {628, {0x1D, 0x1C, 0x1B, 0x1A}},      // former 16-bit number and link
    {632, {0x2D, 0x2C, 0x2B, 0x2A}},      // recno
    {636, {0x3D, 0x3C, 0x3B, 0x3A}},      // next
};

TEST(UserCodec, EveryFieldAtItsOffset) {
    std::array<std::uint8_t, USER_RECSIZE> out;
    // The buffer starts with a non-zero pattern, so a byte that user_encode leaves untouched
    // differs from the zero expected in unused places.
    out.fill(0xEE);
    EXPECT_EQ(user_encode(distinct_record(), out.data()), USER_RECSIZE);
    for (const golden& g : golden_fields) {
        SCOPED_TRACE(g.offset);
        const std::vector<std::uint8_t> got(out.begin() + g.offset,
                                            out.begin() + g.offset + long(g.bytes.size()));
        EXPECT_EQ(got, g.bytes);
    }
    // These 87 bytes lie between the flag byte at 540 and the link at 628. They belong to no field
    // in the table and must be written as zero.
    for (int i = 541; i < 628; ++i) EXPECT_EQ(out[std::size_t(i)], 0) << i;
}

TEST(UserCodec, StringTailsAreZeroEvenWithStaleMemory) {
    user_t u = distinct_record();
    // This overwrites the whole field, terminator included. The strcpy below replaces only three
    // bytes, so twelve stale 'x' remain behind the new end.
    std::memset(u.name, 'x', sizeof u.name);
    std::strcpy(u.name, "Al");                  // "Al\0xxxxxxxxxxxx" in memory
    std::array<std::uint8_t, USER_RECSIZE> out;
    user_encode(u, out.data());
    // The 13 elements without an initialiser are zero, so the comparison demands a clean tail up
    // to the end of the name field at offset 21.
    const std::array<std::uint8_t, 15> want = {'A', 'l'};
    EXPECT_TRUE(std::equal(want.begin(), want.end(), out.begin() + 7));
}

TEST(UserCodec, DecodeGivesBackEveryField) {
    const user_t u = distinct_record();
    std::array<std::uint8_t, USER_RECSIZE> out, again;
    user_encode(u, out.data());
    user_t d;
    // A member that user_decode forgets keeps 0x55 and spoils the second encoding.
    std::memset(&d, 0x55, sizeof d);
    user_decode(out.data(), d);
    user_encode(d, again.data());
    // Comparing encoded bytes instead of the structs leaves out padding and whatever lies behind
    // string terminators in memory.
    EXPECT_EQ(out, again);
    // The direct checks are still needed: a field dropped in both directions would give equal
    // bytes twice.
    EXPECT_STREQ(d.qth, u.qth);
    EXPECT_STREQ(d.ttypw, u.ttypw);
    EXPECT_EQ(d.logins, u.logins);
    EXPECT_EQ(d.mybbstime, u.mybbstime);
    EXPECT_EQ(d.optmask[7], u.optmask[7]);
    EXPECT_EQ(d.httpsurface, u.httpsurface);
    EXPECT_EQ(d.next, u.next);
}

TEST(UserCodec, UnterminatedStringIsCutToItsField) {
    std::array<std::uint8_t, USER_RECSIZE> raw{};
    // All seven bytes of the call are used, so decoding has to give up the last one for the
    // terminator and leaves six.
    std::memset(raw.data(), 'K', 7);            // call without terminator
    std::memset(raw.data() + 7, 'n', 15);       // name without terminator
    user_t u;
    user_decode(raw.data(), u);
    EXPECT_STREQ(u.call, "KKKKKK");
    EXPECT_EQ(std::strlen(u.name), 14u);
    // Without a terminator the raw length is the full field size, here 7; the untouched field at
    // 22 starts with zero and gives 0.
    EXPECT_EQ(user_rawlen(raw.data(), 0, 7), 7);
    EXPECT_EQ(user_rawlen(raw.data(), 22, 31), 0);
}

TEST(UserCodec, StringTableMatchesTheLayout) {
    std::array<std::uint8_t, USER_RECSIZE> out;
    user_encode(distinct_record(), out.data());
    for (int i = 0; i < user_nstrings; ++i) {
        const user_strfield& f = user_strings[i];
        SCOPED_TRACE(f.name);
        // A length below the field size proves that a terminator lies inside the field. The check
        // for more than 0 needs a text in distinct_record for each string in the table, so a new
        // table entry needs one there too.
        EXPECT_LT(user_rawlen(out.data(), f.offset, f.size), f.size);
        EXPECT_GT(user_rawlen(out.data(), f.offset, f.size), 0);
    }
}

} // namespace
} // namespace vm
