// Base-128 texts, packed sizes and the key hash.
#include "kernel/numcode.h"
#include "kernel_fixture.h"
#include "kernel/trace.h"

#include <gtest/gtest.h>

#include <string>

namespace vm {
namespace {

// Traces write below "trace": run in a temporary home.
class NumCode : public test::KernelTest {};

struct dezasc_case { std::uint32_t number; int n; const char* text; };
const dezasc_case dezasc_cases[] = {
    {0, 3, "!!!"},
    {1, 1, "\""},
    {127, 1, "\xa0"},                 // the highest digit is character 160
    {128, 2, "\"!"},
    {300, 2, "#M"},                   // 2*128 + 44
    {16383, 2, "\xa0\xa0"},
    {16384, 3, "\"!!"},
    {2097151, 3, "\xa0\xa0\xa0"},     // the largest packed size field
};

TEST_F(NumCode, DezascWritesBase128Digits) {
    for (const auto& c : dezasc_cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(std::string(dezasc(c.number, c.n)), c.text);
        EXPECT_EQ(ascdez(c.text, c.n), c.number);
    }
}

TEST_F(NumCode, DezascTooShortKeepsLowDigitsAndTraces) {
    EXPECT_EQ(std::string(dezasc(16384, 2)), "!!");
    EXPECT_STREQ(lasttrace(), "#S dezasc: too short: 1/0");
}

TEST_F(NumCode, DezascTooLongIsCutToNine) {
    EXPECT_EQ(std::string(dezasc(5, 12)), "!!!!!!!!&");
    EXPECT_STREQ(lasttrace(), "#F dezasc: too long 12");
}

TEST_F(NumCode, AscdezStopsAtEndOfText) {
    EXPECT_EQ(ascdez("#M", 5), 300u);     // n larger than the text
    EXPECT_EQ(ascdez("", 3), 0u);
}

TEST_F(NumCode, AscdezBlankIsRangeError) {
    EXPECT_EQ(ascdez("\" !", 3), 0u);
    EXPECT_STREQ(lasttrace(), "#S ascdez: range \" !");
}

TEST_F(NumCode, AscdezTooLongReadsNine) {
    EXPECT_EQ(ascdez("!!!!!!!!\"\"", 10), 1u);
    EXPECT_STREQ(lasttrace(), "#F ascdez: too long 10:!!!!!!!!\"\"");
}

struct pack_case { std::uint32_t size, stored, unpacked; };
const pack_case pack_cases[] = {
    {0, 0, 0},
    {1048576, 1048576, 1048576},          // the limit itself is stored as it is
    {1048577, 1048576 + 1024, 1048576},   // just above: kilobytes from here
    {5u << 20, 1048576 + 5120, 5u << 20},
    {1073741823, 1048576 + 1048575, 1073740800},  // fits three base-128 characters
};

TEST_F(NumCode, PackedSizes) {
    for (const auto& c : pack_cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(packsize(c.size), c.stored);
        EXPECT_EQ(unpacksize(c.stored), c.unpacked);
    }
    EXPECT_EQ(ascdez(dezasc(packsize(1073741823), 3), 3), 1048576u + 1048575u);
}

struct hash_case { const char* text; std::uint16_t hash; };
// Reference values from the usual byte-wise form of the same CRC
// (crc ^= byte << 8; per bit: shift, XOR 0xA097 when the top bit was set).
const hash_case hash_cases[] = {
    {"", 0x0000},
    {"A", 0x1c9b},
    {"DB0ABC", 0xc967},
    {"123ABCDB0XYZ", 0x8625},
    {"dezasc", 0xe916},
};

TEST_F(NumCode, StrhashIsCrc16A097) {
    for (const auto& c : hash_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(strhash(c.text), c.hash);
    }
}

} // namespace
} // namespace vm
