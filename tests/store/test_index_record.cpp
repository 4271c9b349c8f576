// The 128-byte index record: every fixed position, values that do not fit
// their place, round trips and the older layout.
#include "store/index.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vm {
namespace {

// Value initialisation sets the rest to zero, including readmark, so byte 22 stays a blank. The
// flags are copied as 15 bytes without a terminator.
index_t sample() {
    index_t r{};
    std::strcpy(r.name, "Q1MC0A3");
    std::strcpy(r.from, "DL1ABC");
    r.mark = '>';
    std::strcpy(r.board, "ALL");
    std::strcpy(r.tilde, "DB0XYZ");
    std::strcpy(r.at, "WW");
    std::strcpy(r.bid, "ABC123DL1ABC");
    r.boardlife = 30;
    r.lines = 300;
    // Too large to be kept exactly: sizes above 1048576 are stored as 1048576 plus whole
    // kilobytes, here 2000000 / 1024 = 1953. Tests that need an exact round trip replace it.
    r.size = 2000000;
    r.type = 'B';
    std::memcpy(r.flags, "!!!7!!!!!!!!!!!", 15);
    std::strcpy(r.subject, "(7+) Test subject");
    return r;
}

std::string encoded(const index_t& r) {
    char out[INDEXRECORD];
    index_encode(r, out);
    return std::string(out, sizeof out);
}

// The whole record of sample(), one field per line.
const std::string golden = std::string("Q1MC0A3")  // 0  name
                           + "<"                   // 7
                           + "DL1ABC"              // 8  from
                           + ">"                   // 14 mark
                           + "ALL     "            // 15 board
                           + "~"                   // 23
                           + "DB0XYZ"              // 24 tilde
                           + "@"                   // 30
                           + "WW    "              // 31 at
                           + "$"                   // 37
                           + "ABC123DL1ABC"        // 38 bid
                           + "#"                   // 50
                           + " 30"                 // 51 boardlife
                           + "%"                   // 54
                           + "#M"                  // 55 300 lines, base-128
                           + "a0B"                 // 57 2 000 000 packed: 1048576 + 1953
                           + "|"                   // 60
                           + "B"                   // 61 type
                           + "!!!7!!!!!!!!!!!"     // 62 flags
                           + "-"                   // 77
                           + "(7+) Test subject" + std::string(48 - 17, ' ')  // 78
                           + "\r\n";               // 126

TEST(IndexRecord, EncodesTheGoldenRecord) {
    ASSERT_EQ(golden.size(), 128u);
    EXPECT_EQ(encoded(sample()), golden);
}

struct placed { int pos; const char* text; };

// Fields that overflow their place are cut; nothing behind them moves.
TEST(IndexRecord, LongValuesAreCutInTheirPlace) {
    index_t r = sample();
    std::strcpy(r.subject, "");
    char* from = r.from;          // 6 + NUL: fill every byte without a NUL
    // The encoder must stop at the column width of 6 and not depend on finding a NUL, or it would
    // run on into the next member.
    std::memcpy(from, "ABCDEFG", 7);
    std::memcpy(r.board, "BOARDNAME", 9);
    std::memcpy(r.bid, "0123456789ABC", 13);
    r.boardlife = 1234;
    // Two digits reach 127 * 128 + 127 = 16383. Larger counts are held at that limit, written as
    // two bytes A0, which is '!' plus 127.
    r.lines = 20000;               // more than 2 base-128 digits hold
    const std::string rec = encoded(r);
    // The separators are checked along with the cut values, because a field one byte too long
    // would shift the ones behind it.
    const placed cases[] = {
        {7, "<"}, {8, "ABCDEF"}, {14, ">"}, {15, "BOARDNAM"}, {23, "~"}, {30, "@"}, {37, "$"},
        {38, "0123456789AB"}, {50, "#"}, {51, "999"}, {54, "%"}, {55, "\xA0\xA0"}, {60, "|"},
        {77, "-"}, {126, "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pos);
        EXPECT_EQ(rec.substr(std::size_t(c.pos), std::strlen(c.text)), c.text);
    }
}

// Each control character is replaced by one dot, so the subject keeps its length: ten characters
// here, followed by the first blank of the padding.
TEST(IndexRecord, SubjectControlCharactersBecomeDots) {
    index_t r = sample();
    std::strcpy(r.subject, "Tab\there\x01!");
    EXPECT_EQ(encoded(r).substr(78, 11), "Tab.here.! ");
}

// The struct has room for more than the record does. Bytes 78 to 125 take 48 characters and the
// line end must remain at 126.
TEST(IndexRecord, SubjectIsCutAt48) {
    index_t r = sample();
    std::string longer(60, 'x');
    std::strcpy(r.subject, longer.c_str());
    const std::string rec = encoded(r);
    EXPECT_EQ(rec.substr(78, 48), std::string(48, 'x'));
    EXPECT_EQ(rec.substr(126), "\r\n");
}

struct life_case { int value; const char* text; };

// Values are held between 0 and 999 and right-aligned with blanks: -3 is written as 0 and 5000 as
// 999, so the field cannot grow into the '%' at byte 54.
TEST(IndexRecord, BoardlifeIsThreeColumnsWide) {
    const life_case cases[] = {{5, "  5"}, {30, " 30"}, {999, "999"}, {0, "  0"}, {-3, "  0"}, {5000, "999"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        index_t r = sample();
        r.boardlife = c.value;
        EXPECT_EQ(encoded(r).substr(51, 3), c.text);
    }
}

// Zero bytes must not reach the record, so an unset mark becomes '>', an unset type '?' and unset
// flags '!'.
TEST(IndexRecord, MissingFlagsAndMarkAreWrittenAsDefaults) {
    index_t r = sample();
    std::memset(r.flags, 0, sizeof r.flags);
    r.mark = 0;
    r.type = 0;
    const std::string rec = encoded(r);
    EXPECT_EQ(rec[14], '>');
    EXPECT_EQ(rec[61], '?');
    EXPECT_EQ(rec.substr(62, 15), std::string(15, '!'));
}

// The read mark shares the eight board columns, bytes 15 to 22. A six-letter callsign leaves a
// blank and then the 'R', and decoding must take the mark off again so that it does not become
// part of the board name.
TEST(IndexRecord, ReadMarkGoesToByte22) {
    index_t r = sample();
    std::strcpy(r.board, "DL1ABC");
    r.readmark = 'R';
    const std::string rec = encoded(r);
    EXPECT_EQ(rec.substr(15, 8), "DL1ABC R");
    index_t back;
    index_decode(rec.c_str(), back);
    EXPECT_STREQ(back.board, "DL1ABC");
    EXPECT_EQ(back.readmark, 'R');
}

// Inputs are chosen to survive encoding. Values that the encoder replaces or rounds, such as a
// zero type or the 2000000 bytes of sample(), are overridden first; the unset mark is allowed for
// in the comparison.
TEST(IndexRecord, RoundTrips) {
    index_t plain = sample();
    plain.size = 4000;
    index_t empty{};
    std::strcpy(empty.name, "Z000000");
    empty.type = 'P';
    // Zero flags would come back as '!' and fail the comparison, so they are set to that from the
    // start.
    std::memset(empty.flags, '!', 15);
    index_t marked = sample();
    marked.mark = 'X';
    marked.size = 1048576;          // the largest size kept exactly
    // The largest count that two base-128 digits can hold.
    marked.lines = 16383;
    // The first character of a name can lie beyond 'Z', so it has to pass through both directions
    // unchanged.
    std::strcpy(marked.name, "[1MC0A3");   // a 2026 name
    index_t small = sample();
    small.size = 0;
    small.boardlife = 999;
    small.tilde[0] = 0;
    const index_t cases[] = {plain, empty, marked, small};
    for (const auto& in : cases) {
        SCOPED_TRACE(in.name);
        index_t out;
        index_decode(encoded(in).c_str(), out);
        EXPECT_STREQ(out.name, in.name);
        EXPECT_STREQ(out.from, in.from);
        EXPECT_EQ(out.mark, in.mark ? in.mark : '>');
        EXPECT_STREQ(out.board, in.board);
        EXPECT_STREQ(out.tilde, in.tilde);
        EXPECT_STREQ(out.at, in.at);
        EXPECT_STREQ(out.bid, in.bid);
        EXPECT_EQ(out.boardlife, in.boardlife);
        EXPECT_EQ(out.lines, in.lines);
        EXPECT_EQ(out.size, in.size);
        EXPECT_EQ(out.type, in.type);
        EXPECT_EQ(std::string(out.flags, 15), std::string(in.flags, 15));
        EXPECT_STREQ(out.subject, in.subject);
        EXPECT_FALSE(out.oldlayout);
    }
}

// Decoding multiplies the kilobytes back: 1953 * 1024 = 1999872. The 128 bytes over a whole
// kilobyte are lost.
TEST(IndexRecord, LargeSizesReadBackInKilobytes) {
    index_t r = sample();
    index_t out;
    index_decode(encoded(r).c_str(), out);
    EXPECT_EQ(out.size, 1999872u);   // 2 000 000 stored as 1048576 + 1953
}

// In this layout the subject may run over byte 77, where the newer one has '-'; here that byte is
// the 'h' of "that". The fields before byte 60 are read as in the newer layout.
TEST(IndexRecord, OlderLayoutHasNoTypeAndFlags) {
    // Byte 60 is no "|": the subject starts at 61.
    std::string rec = golden.substr(0, 60) + " An old subject that runs past byte 78";
    rec += std::string(126 - rec.size(), ' ') + "\r\n";
    ASSERT_EQ(rec.size(), 128u);
    index_t out;
    index_decode(rec.c_str(), out);
    EXPECT_TRUE(out.oldlayout);
    EXPECT_STREQ(out.subject, "An old subject that runs past byte 78");
    EXPECT_EQ(std::string(out.flags, 15), std::string(15, '!'));
    EXPECT_STREQ(out.from, "DL1ABC");
    EXPECT_EQ(out.size, 1999872u);
}

// A blank is one below '!', the digit for 0, so it is no valid digit. Both numbers then read as 0
// instead of a value made from the damaged bytes.
TEST(IndexRecord, DamagedNumbersReadAsZero) {
    std::string rec = golden;
    rec.replace(55, 5, "     ");
    index_t out;
    index_decode(rec.c_str(), out);
    EXPECT_EQ(out.lines, 0u);
    EXPECT_EQ(out.size, 0u);
}

struct marker_case { char kind; std::int32_t eq; const char* marker; };

// A nonzero eq takes precedence over the kind, so '7' with 500 gives "(BIN) " and not "(7+) ". The
// trailing blank belongs to the marker, which lets it be put straight before a subject. An unknown
// kind gives an empty string, not a null pointer.
TEST(IndexRecord, ContentMarkers) {
    const marker_case cases[] = {
        {'!', 0, ""}, {'B', 0, "(BIN) "}, {'!', 500, "(BIN) "}, {'7', 500, "(BIN) "},
        {'6', 0, "(7-) "}, {'7', 0, "(7+) "}, {'8', 0, "(7inf) "}, {'9', 0, "(7txt) "},
        {'H', 0, "(html) "}, {'X', 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_STREQ(index_marker(c.kind, c.eq), c.marker);
    }
}

} // namespace
} // namespace vm
