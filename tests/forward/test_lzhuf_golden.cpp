// Exact compressed bytes of small inputs: any change of the format (bit
// order, tree start, position codes, blank start, padding) shows here.
// "A" by hand: the start tree pairs neighbours, so 'A' (65) sits 9 levels
// down on the path 625 623 619 610 592 557 487 346 65, odd nodes giving 1:
// 111001101, padded: E6 80. "aaaa": 'a' (111101101), then the match of 3 at
// distance 1 (symbol 256, 10001100, still on its start path), position 0
// (000 000000), padded to 4 bytes.
#include <gtest/gtest.h>

#include "forward/lzhuf.h"
#include "forward/lzhuf_samples.h"

namespace {

using lzhtest::bytes;

struct golden { const char* what; bytes input; bytes code; };

TEST(LzhufGolden, SmallInputsCompressToExactBytes)
{
    const golden cases[] = {
        {"one byte", lzhtest::from("A"),
         {/* length */ 0x01, 0x00, 0x00, 0x00, /* 'A' + padding */ 0xE6, 0x80}},
        {"char and match", lzhtest::from("aaaa"),
         {0x04, 0x00, 0x00, 0x00, 0xF6, 0xC6, 0x00, 0x00}},
        {"alternating", lzhtest::from("ABABABABAB"),
         {0x0A, 0x00, 0x00, 0x00, 0xE6, 0xF3, 0xA4, 0x40, 0x20}},
        {"repeated words", lzhtest::from("Hello, Hello, Hello!\r\n"),
         {0x16, 0x00, 0x00, 0x00, 0xEA, 0x7C, 0x7F, 0x18, 0x7F, 0xBD, 0xC4, 0xB0,
          0x1B, 0x5B, 0x99, 0xCB, 0x00}},
        {"blanks match the blank start", bytes(70, ' '),
         {0x46, 0x00, 0x00, 0x00, 0xC5, 0x1D, 0xC9, 0x8C, 0x40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vm::lzhuf coder;
        ASSERT_EQ(coder.prepare(nullptr), 0);
        bytes code, back;
        ASSERT_EQ(coder.compress(c.input, code), 0);
        EXPECT_EQ(code, c.code);
        ASSERT_EQ(coder.decompress(c.code, back), 0);
        EXPECT_EQ(back, c.input);
    }
}

} // namespace
