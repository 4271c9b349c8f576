// LZHUF round trips over the sizes and contents that stress the window, the
// look-ahead and the tree rebuild; the output is held byte for byte against
// the plain reference coder, and streams the reference makes with 4096-byte
// distances (as other boxes send) must decode.
#include <gtest/gtest.h>

#include <algorithm>

#include "forward/crc.h"
#include "forward/lzhuf.h"
#include "forward/lzhuf_reference.h"
#include "forward/lzhuf_samples.h"

namespace {

using lzhtest::bytes;

// Builds inputs, codes them and checks the results in both directions. The helpers compress and
// decompress prepare a new coder for each call, so no window or tree state passes from one sample
// to the next; OneCoderServesManyRuns reuses a single coder on purpose. Comparing with the
// reference shows that the stream itself is right, which a round trip alone would not, as an
// encoder and decoder with the same mistake still agree.
bytes blanks(std::size_t n) { return bytes(n, ' '); }

// Appends whole units until n is reached, then cuts the excess: "abc" for 200000 bytes takes 66667
// units, 200001 bytes, and loses the last one. The unit must not be empty, or the loop would not
// end.
bytes repeat(const std::string& unit, std::size_t n)
{
    bytes v;
    while (v.size() < n)
        v.insert(v.end(), unit.begin(), unit.end());
    v.resize(n);
    return v;
}

// The counter is an int because a byte would wrap from 255 to 0 and never reach 256. The first
// value is 0, so a string made from this data needs its length given.
bytes all_values()
{
    bytes v;
    for (int i = 0; i < 256; i++)
        v.push_back(std::uint8_t(i));
    return v;
}

struct sample { const char* what; bytes data; };

// The sizes 59 to 61 lie around the longest LZHUF match of 60 bytes, 119 and 120 around twice
// that. Random bytes offer hardly any matches, so 70000 of them give nearly one symbol each,
// enough to bring the tree's root frequency to 0x8000 and force a rebuild.
std::vector<sample> samples()
{
    std::vector<sample> s = {
        {"1 byte", {'x'}},
        {"1 zero byte", {0}},
        {"1 blank", {' '}},
        {"2 bytes", lzhtest::from("ab")},
        {"3 equal", lzhtest::from("aaa")},
        {"59 text", lzhtest::mail_text(59)},
        {"60 text", lzhtest::mail_text(60)},
        {"61 text", lzhtest::mail_text(61)},
        {"119 text", lzhtest::mail_text(119)},
        {"120 text", lzhtest::mail_text(120)},
        {"119 zeros", bytes(119, 0)},
        {"120 zeros", bytes(120, 0)},
        {"blanks 1", blanks(1)},
        {"blanks 60", blanks(60)},
        {"blanks 5000", blanks(5000)},
        {"all 256 values", all_values()},
        {"all values x 40", repeat(std::string(reinterpret_cast<const char*>(all_values().data()), 256), 10240)},
        {"long repeat", repeat("abc", 200000)},
        {"one byte repeated", bytes(100000, 'Q')},
        {"random 3000", lzhtest::random_bytes(3000, 1)},
        {"random 70000", lzhtest::random_bytes(70000, 2)},
        {"mail 100k", lzhtest::mail_text(100000)},
    };
    for (std::size_t n : {2047u, 2048u, 2049u, 4095u, 4096u, 4097u}) {
        s.push_back({"text around window", lzhtest::mail_text(n)});
        s.push_back({"random around window", lzhtest::random_bytes(n, unsigned(n))});
    }
    return s;
}

// Uses EXPECT because ASSERT cannot stand in a function that returns a value; after a failure the
// caller still gets whatever is in out.
bytes compress(const bytes& in, vm::crc16* crc = nullptr)
{
    vm::lzhuf coder;
    EXPECT_EQ(coder.prepare(crc), 0);
    bytes out;
    EXPECT_EQ(coder.compress(in, out), 0) << vm::lzh_errtext(coder.error());
    return out;
}

int decompress(const bytes& in, bytes& out, vm::crc16* crc = nullptr)
{
    vm::lzhuf coder;
    EXPECT_EQ(coder.prepare(crc), 0);
    return coder.decompress(in, out);
}

TEST(LzhufRoundTrip, SamplesMatchReferenceAndComeBack)
{
    for (const auto& s : samples()) {
        SCOPED_TRACE(std::string(s.what) + " size " + std::to_string(s.data.size()));
        bytes code = compress(s.data);
        // Four length bytes and at least one code byte; this also guards the indexing below.
        ASSERT_GE(code.size(), 5u);
        // The length is stored low byte first: 200000 is 40 0D 03 00. The top byte is widened
        // before its shift, since a value from 0x80 up would not fit a signed int.
        EXPECT_EQ(code[0] | code[1] << 8 | code[2] << 16 | std::uint32_t(code[3]) << 24,
                  s.data.size());
        EXPECT_EQ(code, lzhref::compress<2048>(s.data));
        bytes back;
        ASSERT_EQ(decompress(code, back), 0);
        EXPECT_EQ(back, s.data);
        EXPECT_EQ(lzhref::decompress(code), s.data);
    }
}

TEST(LzhufRoundTrip, OneMegabyteOfMail)
{
    bytes data = lzhtest::mail_text(1 << 20);
    bytes code = compress(data);
    EXPECT_LT(code.size(), data.size() / 3);
    EXPECT_EQ(code, lzhref::compress<2048>(data));
    bytes back;
    ASSERT_EQ(decompress(code, back), 0);
    EXPECT_EQ(back, data);
}

// Other boxes compress with a 4096-byte window; our decoder's window must
// reach that far back.
TEST(LzhufRoundTrip, DecodesStreamsWith4096ByteDistances)
{
    // A distance of 3500 is beyond 2048 but within 4096, so only the wide stream can copy the
    // second and third block from the one before.
    bytes block = lzhtest::random_bytes(3500, 9);   // repeats only 3500 bytes later
    bytes data = block;
    data.insert(data.end(), block.begin(), block.end());
    data.insert(data.end(), block.begin(), block.end());
    bytes wide = lzhref::compress<4096>(data);
    bytes narrow = lzhref::compress<2048>(data);
    // Without this check the test could pass on a stream that has no far matches at all.
    ASSERT_LT(wide.size(), narrow.size() * 2 / 3);  // the far matches were used
    bytes back;
    ASSERT_EQ(decompress(wide, back), 0);
    EXPECT_EQ(back, data);
    // The far end: a match that starts in the initial blanks, 4096 back.
    bytes edge = blanks(3);
    edge.insert(edge.end(), block.begin(), block.end());
    back.clear();
    ASSERT_EQ(decompress(lzhref::compress<4096>(edge), back), 0);
    EXPECT_EQ(back, edge);
}

TEST(LzhufRoundTrip, EveryOutputByteGoesIntoTheCrc)
{
    bytes data = lzhtest::mail_text(5000);
    vm::crcfbb on_compress;
    bytes code = compress(data, &on_compress);
    vm::crcfbb expect_code;
    expect_code.add(code.data(), code.size());
    EXPECT_EQ(on_compress.value(), expect_code.value());   // length bytes included

    // When decompressing, the CRC runs over the plain text and not over the code that is read. A
    // different CRC class is attached here through the same base pointer.
    vm::crcthp on_decompress;
    bytes back;
    ASSERT_EQ(decompress(code, back, &on_decompress), 0);
    vm::crcthp expect_text;
    expect_text.add(data.data(), data.size());
    EXPECT_EQ(on_decompress.value(), expect_text.value());
}

TEST(LzhufRoundTrip, OneCoderServesManyRuns)
{
    vm::lzhuf coder;
    ASSERT_EQ(coder.prepare(nullptr), 0);
    // A short run follows a long one, so leftovers in the window or tree would show as a
    // difference from the reference, which starts anew each time.
    for (std::size_t n : {7000u, 10u, 3000u}) {
        bytes data = lzhtest::mail_text(n), code, back;
        ASSERT_EQ(coder.compress(data, code), 0);
        EXPECT_EQ(code, lzhref::compress<2048>(data));
        ASSERT_EQ(coder.decompress(code, back), 0);
        EXPECT_EQ(back, data);
    }
}

} // namespace
