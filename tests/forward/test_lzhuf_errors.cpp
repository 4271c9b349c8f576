// Hostile and broken input: bad lengths, truncated code, matches past the
// end, flipped bits; none may succeed with invented data or touch memory
// outside the coder (the sanitizer build checks the latter).
#include <gtest/gtest.h>

#include "forward/lzhuf.h"
#include "forward/lzhuf_reference.h"
#include "forward/lzhuf_samples.h"

namespace {

using lzhtest::bytes;
using vm::lzh_error;

class LzhufDecode : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(coder.prepare(nullptr), 0); }
    lzh_error decode(const bytes& code, bytes* out_r = nullptr)
    {
        bytes out;
        int rc = coder.decompress(code, out);
        EXPECT_EQ(rc == 0, coder.error() == lzh_error::none);
        if (out_r)
            *out_r = out;
        return coder.error();
    }
    static bytes with_length(bytes code, std::uint32_t length)
    {
        for (int i = 0; i < 4; i++)
            code[std::size_t(i)] = std::uint8_t(length >> (8 * i));
        return code;
    }
    vm::lzhuf coder;
};

TEST_F(LzhufDecode, BadLengthFieldsAreRejected)
{
    const bytes one = {0x01, 0x00, 0x00, 0x00, 0xE6, 0x80};    // "A"
    struct { const char* what; bytes code; lzh_error expect; } cases[] = {
        {"empty", {}, lzh_error::bad_length},
        {"3 bytes", {0x01, 0x00, 0x00}, lzh_error::bad_length},
        {"length only", {0x01, 0x00, 0x00, 0x00}, lzh_error::truncated},
        {"length 0", with_length(one, 0), lzh_error::bad_length},
        {"length 80000001", with_length(one, 80000001), lzh_error::bad_length},
        {"length 0xFFFFFFFF", with_length(one, 0xFFFFFFFF), lzh_error::bad_length},
        {"length 80000000, short code", with_length(one, 80000000), lzh_error::truncated},
        {"valid", one, lzh_error::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode(c.code), c.expect);
    }
}

// The last byte always holds code bits, so every shortened stream must fail
// instead of decoding invented zero bits.
TEST_F(LzhufDecode, EveryTruncationIsRejected)
{
    bytes data = lzhtest::mail_text(1500);
    bytes code = lzhref::compress<2048>(data);
    for (std::size_t keep = 0; keep < code.size(); keep++) {
        SCOPED_TRACE(keep);
        bytes cut(code.begin(), code.begin() + long(keep));
        lzh_error e = decode(cut);
        EXPECT_EQ(e, keep < 4 ? lzh_error::bad_length : lzh_error::truncated);
    }
    bytes out;
    EXPECT_EQ(decode(code, &out), lzh_error::none);
    EXPECT_EQ(out, data);
}

TEST_F(LzhufDecode, LongerStatedLengthIsRejected)
{
    bytes data = lzhtest::mail_text(800);
    bytes code = lzhref::compress<2048>(data);
    EXPECT_EQ(decode(with_length(code, 801)), lzh_error::truncated);
    EXPECT_EQ(decode(with_length(code, 100000)), lzh_error::truncated);
}

// "aaaa" is 'a' and then a match of 3; a stated length that ends inside the
// match must not be overrun.
TEST_F(LzhufDecode, MatchPastTheStatedLengthIsRejected)
{
    const bytes code = {0x04, 0x00, 0x00, 0x00, 0xF6, 0xC6, 0x00, 0x00};
    bytes out;
    EXPECT_EQ(decode(with_length(code, 2), &out), lzh_error::corrupt);
    EXPECT_EQ(decode(with_length(code, 3)), lzh_error::corrupt);
    EXPECT_EQ(decode(with_length(code, 1), &out), lzh_error::none);   // stops before it
    EXPECT_EQ(out, lzhtest::from("a"));
    EXPECT_EQ(decode(code, &out), lzh_error::none);
    EXPECT_EQ(out, lzhtest::from("aaaa"));
}

// A flipped code bit usually desynchronises the code; the decoder must then
// fail rather than pad or overrun. A success is only possible with exactly
// the stated length (wrong text is the CRC's business).
TEST_F(LzhufDecode, FlippedBitsNeverOverrunAndMostlyFail)
{
    bytes data = lzhtest::mail_text(600);
    bytes code = lzhref::compress<2048>(data);
    int rejected = 0, total = 0;
    for (std::size_t byte = 4; byte < code.size(); byte++) {
        for (int bit = 0; bit < 8; bit++) {
            SCOPED_TRACE(byte * 8 + std::size_t(bit));
            bytes bad = code;
            bad[byte] ^= std::uint8_t(1 << bit);
            bytes out;
            lzh_error e = decode(bad, &out);
            total++;
            if (e != lzh_error::none)
                rejected++;
            else
                EXPECT_EQ(out.size(), data.size());
        }
    }
    EXPECT_GT(rejected, total / 2);
}

TEST_F(LzhufDecode, ArbitraryBytesAreHandled)
{
    for (std::uint32_t seed = 1; seed <= 200; seed++) {
        bytes junk = lzhtest::random_bytes(64 + seed * 3, seed);
        junk[3] = 0;                               // keep the length plausible
        bytes out;
        lzh_error e = decode(junk, &out);
        if (e == lzh_error::none) {
            EXPECT_EQ(out.size(), std::size_t(junk[0] | junk[1] << 8 | junk[2] << 16));
        }
    }
}

TEST(LzhufCoder, UnpreparedCoderRefuses)
{
    vm::lzhuf coder;
    bytes out;
    EXPECT_EQ(coder.compress(lzhtest::from("abc"), out), 1);
    EXPECT_EQ(coder.error(), lzh_error::not_prepared);
    EXPECT_EQ(coder.decompress(bytes{1, 0, 0, 0, 0xE6, 0x80}, out), 1);
    ASSERT_EQ(coder.prepare(nullptr), 0);
    EXPECT_FALSE(coder.failed());
    coder.release();
    EXPECT_EQ(coder.compress(lzhtest::from("abc"), out), 1);
    EXPECT_TRUE(out.empty());
}

TEST(LzhufCoder, EmptySourceIsNotCompressed)
{
    vm::lzhuf coder;
    ASSERT_EQ(coder.prepare(nullptr), 0);
    bytes out;
    EXPECT_EQ(coder.compress(bytes{}, out), 1);
    EXPECT_EQ(coder.error(), lzh_error::empty_source);
}

} // namespace
