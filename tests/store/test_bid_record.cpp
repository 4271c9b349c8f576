// The 34-byte BID record byte by byte, and what REORG I counts as a valid record.
#include "store/bid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vm {
namespace {

using bytes = std::basic_string<std::uint8_t>;

// Pins the BID record on disk to fixed bytes: the BID in 0 to 12, the file name in 13 to 29 and
// the link to the next record in 30 to 33, low byte first. golden builds the expected 34 bytes by
// hand, raw_of makes an encoded array comparable as a whole, and the tests hold bid_encode,
// bid_decode and bid_check against them. Existing files stay readable only while these offsets do
// not move.
bytes raw_of(const std::uint8_t (&r)[BIDRECSIZE])
{
    return bytes(r, BIDRECSIZE);
}

bytes golden(const char* bid, const char* file, std::uint32_t next)
{
    // The zero fill supplies both terminators and padding, as only the text itself is copied in.
    bytes b(BIDRECSIZE, 0);
    std::memcpy(&b[0], bid, std::strlen(bid));
    std::memcpy(&b[13], file, std::strlen(file));
    for (int i = 0; i < 4; ++i) b[std::size_t(30 + i)] = std::uint8_t(next >> (8 * i));
    return b;
}

struct codec_case {
    const char* bid;
    const char* file;
    std::int32_t next;
    std::uint8_t next_bytes[4];
};

TEST(BidRecord, EncodesFieldsAtTheirOffsetsLittleEndian)
{
    const codec_case cases[] = {
        {"123ABCDB0ABC", "ALL/ABCDEFG", 0x01020304, {0x04, 0x03, 0x02, 0x01}},
        {"X", "DUMMY", 0, {0, 0, 0, 0}},
        {"Q1", "E/M", 300, {0x2C, 0x01, 0, 0}},
        {"AAAAAAAAAAAA", "ABCDEFGH/1234567", -1, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bid);
        bid_record r{};
        std::strcpy(r.bid, c.bid);
        std::strcpy(r.file, c.file);
        r.next = c.next;
        std::uint8_t out[BIDRECSIZE];
        // A byte that bid_encode left unwritten would show up as 0xEE in the comparison.
        std::memset(out, 0xEE, sizeof out);
        bid_encode(r, out);
        bytes want = golden(c.bid, c.file, 0);
        // Literal bytes replace golden's own link, so the byte order is not checked against
        // another shift loop: 300 is 0x012C and gives 2C 01 00 00.
        std::memcpy(&want[30], c.next_bytes, 4);
        EXPECT_EQ(raw_of(out), want);

        bid_record back{};
        bid_decode(out, back);
        EXPECT_STREQ(back.bid, c.bid);
        EXPECT_STREQ(back.file, c.file);
        EXPECT_EQ(back.next, c.next);
    }
}

TEST(BidRecord, EncodingPadsWithZerosWhateverFollowsTheText)
{
    bid_record r{};
    // An encoder that copied whole fields would carry the Zs behind each terminator into the
    // record.
    std::memset(&r, 'Z', sizeof r);
    std::strcpy(r.bid, "AB");
    std::strcpy(r.file, "C/D");
    r.next = 7;
    std::uint8_t out[BIDRECSIZE];
    bid_encode(r, out);
    EXPECT_EQ(raw_of(out), golden("AB", "C/D", 7));
}

TEST(BidRecord, DecodingStopsAtTheEndOfAnUnterminatedField)
{
    std::uint8_t in[BIDRECSIZE];
    // With no terminator anywhere, the decoder has to cut at 12 and 16 characters and end the
    // texts itself. The link becomes four bytes of 0x41.
    std::memset(in, 'A', sizeof in);
    bid_record r{};
    bid_decode(in, r);
    EXPECT_EQ(std::string(r.bid), std::string(12, 'A'));
    EXPECT_EQ(std::string(r.file), std::string(16, 'A'));
    EXPECT_EQ(r.next, 0x41414141);
}

TEST(BidRecord, HeaderCounterSitsInBytes28And29)
{
    std::uint8_t h[BIDRECSIZE] = {};
    set_bid_counter(h, 0x1234);
    bytes want(BIDRECSIZE, 0);
    want[28] = 0x34;
    want[29] = 0x12;
    EXPECT_EQ(raw_of(h), want);
    EXPECT_EQ(bid_counter(h), 0x1234);
}

// bad is a set of bits: 1 for the BID, 2 for the file name, so 3 means both.
struct check_case {
    const char* name;
    bytes raw;
    int bad;
};

bytes with(bytes b, std::size_t at, std::uint8_t v)
{
    b[at] = v;
    return b;
}

TEST(BidRecord, ValidityOfFieldsForTheReorganisation)
{
    const bytes ok = golden("123ABCDB0ABC", "ALL/ABCDEFG", 5);
    bytes bid13 = ok;
    bid13[12] = 'X';                                   // no NUL within 12 characters
    bytes file17 = golden("B", "ABCDEFGH/1234567", 0);
    // Byte 29 is 13 + 16, the last of the file field, where a name of 16 characters needs its NUL.
    file17[29] = 'X';
    const check_case cases[] = {
        {"valid", ok, 0},
        {"bid of 12 with char 128", with(ok, 3, 128), 0},
        {"bid char 129", with(ok, 3, 129), 1},
        {"bid with blank", with(ok, 0, ' '), 1},
        {"bid unterminated", bid13, 1},
        {"bid empty", with(ok, 0, 0), 1},
        {"file of 3", golden("B", "A/B", 0), 0},
        {"file of 2", golden("B", "AB", 0), 2},
        {"file of 16", golden("B", "ABCDEFGH/1234567", 0), 0},
        {"file unterminated", file17, 2},
        {"file char 127", with(golden("B", "A/B", 0), 14, 127), 0},
        {"file char 128", with(golden("B", "A/B", 0), 14, 128), 2},
        {"all zero", bytes(BIDRECSIZE, 0), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint8_t in[BIDRECSIZE];
        std::memcpy(in, c.raw.data(), BIDRECSIZE);
        EXPECT_EQ(bid_check(in), c.bad);
    }
}

TEST(BidRecord, UpperCaseCopyReportsCutTexts)
{
    char out[BIDLEN + 1];
    EXPECT_EQ(bid_copyupper(out, "abc123xyz", BIDLEN), 0);
    EXPECT_STREQ(out, "ABC123XYZ");
    // Thirteen letters are one too many: the twelve that fit are kept and 1 reports the cut. A
    // null source gives an empty text and does not count as cut.
    EXPECT_EQ(bid_copyupper(out, "abcdefghijklm", BIDLEN), 1);
    EXPECT_STREQ(out, "ABCDEFGHIJKL");
    EXPECT_EQ(bid_copyupper(out, nullptr, BIDLEN), 0);
    EXPECT_STREQ(out, "");
}

} // namespace
} // namespace vm
