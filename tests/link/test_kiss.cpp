// KISS framing: escapes both ways, the port nibble, reads split anywhere,
// oversized frames, noise and commands other than data dropped.
#include "link/kiss.h"

#include <gtest/gtest.h>

#include <vector>

namespace vm::kiss {
namespace {

using bytes = std::vector<std::uint8_t>;

struct got {
    int port;
    bytes data;
    // Lets the tests compare whole lists of frames with one EXPECT_EQ.
    bool operator==(const got&) const = default;
};

// Feeds `in` to d in reads of the given sizes (the rest in the last one).
std::vector<got> feed(decoder& d, const bytes& in, std::vector<std::size_t> reads = {})
{
    std::vector<got> out;
    std::size_t pos = 0;
    // A last read of the full input size picks up whatever the given sizes leave; the min() below
    // cuts it to the bytes that remain. With reads {2, 3} and 10 bytes the chunks are 2, 3 and 5
    // long, and a chunk may be empty.
    reads.push_back(in.size());
    for (std::size_t r : reads) {
        bytes chunk(in.begin() + long(pos), in.begin() + long(std::min(in.size(), pos + r)));
        pos += chunk.size();
        // put() returns true on the byte that completes a frame, so port and data are copied out
        // before the next byte goes in.
        for (std::uint8_t b : chunk)
            if (d.put(b))
                out.push_back({d.port(), bytes(d.frame().begin(), d.frame().end())});
    }
    return out;
}

std::vector<got> feed(const bytes& in)
{
    // A new decoder for each call; tests that need state kept between inputs use the overload
    // above with their own.
    decoder d;
    return feed(d, in);
}

bytes kiss(int port, const bytes& data)
{
    bytes out(encoded_max(data.size()));
    int n = encode(port, data, out);
    EXPECT_GT(n, 0);
    // Cuts the worst-case buffer to the bytes written. EXPECT_GT doesn't stop the function, so a
    // negative result becomes an empty vector instead of a huge size.
    out.resize(std::size_t(n < 0 ? 0 : n));
    return out;
}

struct esc_case {
    const char* what;
    int port;
    bytes data;
    bytes wire;
};

// The type byte has the port in its high nibble and 0 for data in the low one, so port 3 gives
// 0x30. It is escaped like any data byte.
const esc_case esc_cases[] = {
    {"plain bytes", 0, {0x01, 0x02},
     {/* FEND */ 0xC0, /* type: port 0, data */ 0x00, 0x01, 0x02, /* FEND */ 0xC0}},
    {"FEND in the data", 0, {0xC0},
     {0xC0, 0x00, /* FESC TFEND */ 0xDB, 0xDC, 0xC0}},
    {"FESC in the data", 0, {0xDB},
     {0xC0, 0x00, /* FESC TFESC */ 0xDB, 0xDD, 0xC0}},
    {"TFEND and TFESC alone are data", 0, {0xDC, 0xDD},
     {0xC0, 0x00, 0xDC, 0xDD, 0xC0}},
    {"escape bytes back to back", 3, {0xDB, 0xC0, 0xC0, 0xDB},
     {0xC0, /* port 3 */ 0x30, 0xDB, 0xDD, 0xDB, 0xDC, 0xDB, 0xDC, 0xDB, 0xDD, 0xC0}},
    {"port 12: the type byte itself is FEND", 12, {0x41},
     {0xC0, /* type 0xC0 escaped */ 0xDB, 0xDC, 0x41, 0xC0}},
    {"port 15", 15, {0x41},
     {0xC0, 0xF0, 0x41, 0xC0}},
};

TEST(Kiss, EscapesBothWays)
{
    for (const auto& c : esc_cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kiss(c.port, c.data), c.wire);
        EXPECT_EQ(feed(c.wire), (std::vector<got>{{c.port, c.data}}));
    }
}

TEST(Kiss, EncodedSizeBoundHoldsInTheWorstCase)
{
    // Port 12 makes the type byte 0xC0 too, so everything between the delimiters doubles: 2 FENDs,
    // 2 bytes of type and 200 of data, 204 in all. The bound must be exactly that.
    const bytes all_fend(100, FEND);
    bytes out(encoded_max(all_fend.size()));
    EXPECT_EQ(encode(12, all_fend, out), int(out.size()));
    EXPECT_EQ(feed(out), (std::vector<got>{{12, all_fend}}));
    // Any shorter buffer, from 0 to 203 bytes, must give -1, not a truncated frame.
    for (std::size_t size = 0; size < encoded_max(all_fend.size()); size++) {
        SCOPED_TRACE(size);
        bytes small(size);
        EXPECT_EQ(encode(12, all_fend, small), -1);
    }
    // Large enough for an empty frame, so the -1 can only come from the port.
    bytes any(16);
    EXPECT_EQ(encode(16, {}, any), -1) << "port nibble out of range";
    EXPECT_EQ(encode(-1, {}, any), -1);
}

TEST(Kiss, SplitReadsAtEveryPosition)
{
    const bytes f1 = {0x96, 0x70, 0xC0, 0x9A, 0xDB, 0x03};
    const bytes f2 = {0x01, 0x02, 0x03};
    bytes wire = kiss(0, f1);
    bytes second = kiss(2, f2);
    // The opening FEND of the second frame is left out: the one that ends the first must also
    // start the second.
    wire.insert(wire.end(), second.begin() + 1, second.end());   // one FEND between the frames
    const std::vector<got> want = {{0, f1}, {2, f2}};
    // Goes through each pair of cut positions, empty reads included. The first frame holds a FEND
    // and a FESC, so some cuts fall between an escape byte and the byte that completes it.
    for (std::size_t a = 0; a <= wire.size(); a++) {
        for (std::size_t b = 0; a + b <= wire.size(); b++) {
            SCOPED_TRACE(testing::Message() << "reads of " << a << ", " << b << " and the rest");
            decoder d;
            ASSERT_EQ(feed(d, wire, {a, b}), want);
        }
    }
}

TEST(Kiss, OversizedFramesDroppedAndTheNextOneKept)
{
    const bytes longest(MAXDATA, 0x55);
    const bytes too_long(MAXDATA + 1, 0x55);
    // One decoder for the whole test, so that each step also shows it has recovered from the one
    // before.
    decoder d;
    EXPECT_EQ(feed(d, kiss(0, longest)), (std::vector<got>{{0, longest}}));
    EXPECT_EQ(feed(d, kiss(0, too_long)), std::vector<got>{});
    EXPECT_EQ(d.dropped, 1u);
    EXPECT_EQ(feed(d, kiss(1, {0x42})), (std::vector<got>{{1, {0x42}}}));
    // The limit applies to the data after unescaping: this frame takes more than twice MAXDATA
    // bytes on the wire and still passes.
    bytes escaped_tail = kiss(0, bytes(MAXDATA, 0xC0));      // longest frame, every byte escaped
    EXPECT_EQ(feed(d, escaped_tail).size(), 1u);
}

struct noise_case {
    const char* what;
    bytes in;
    std::vector<got> want;
    std::uint32_t dropped;
};

// A broken escape costs the whole frame and counts as one drop; bytes before the first FEND, empty
// frames and an unfinished frame count nothing. When FESC is followed by FEND, that FEND still
// opens the next frame, so the 0x46 is kept.
const noise_case noise_cases[] = {
    {"bytes before the first FEND", {0x00, 0x41, 0x42, 0xC0, 0x00, 0x43, 0xC0}, {{0, {0x43}}}, 0},
    {"a half frame at the start of the stream", {0x41, 0xDB, 0xDC, 0x42, 0xC0, 0xC0, 0x00, 0x43, 0xC0},
     {{0, {0x43}}}, 0},
    {"FEND runs and empty frames", {0xC0, 0xC0, 0xC0, 0x00, 0xC0, 0xC0, 0x00, 0x44, 0xC0, 0xC0}, {{0, {0x44}}}, 0},
    {"FESC followed by a data byte", {0xC0, 0x00, 0x41, 0xDB, 0x41, 0x42, 0xC0, 0x00, 0x45, 0xC0},
     {{0, {0x45}}}, 1},
    {"FESC followed by FEND", {0xC0, 0x00, 0x41, 0xDB, 0xC0, 0x00, 0x46, 0xC0}, {{0, {0x46}}}, 1},
    {"a frame never ended", {0xC0, 0x00, 0x41, 0x42}, {}, 0},
};

TEST(Kiss, NoiseBetweenFendsDropped)
{
    for (const auto& c : noise_cases) {
        SCOPED_TRACE(c.what);
        decoder d;
        EXPECT_EQ(feed(d, c.in), c.want);
        EXPECT_EQ(d.dropped, c.dropped);
    }
}

TEST(Kiss, CommandsOtherThanDataIgnored)
{
    // TNCs that echo the host's parameter commands, and the leave-KISS command
    for (int type : {0x01, 0x02, 0x13, 0x24, 0x35, 0x06, 0x0F, 0xFF, 0x1E}) {
        SCOPED_TRACE(type);
        // The middle FEND ends the command and opens a data frame on port 1. That frame must be
        // the only one reported, which shows that the command was skipped without losing its
        // neighbour.
        bytes in = {0xC0, std::uint8_t(type), 0x20, 0xC0, 0x10, 0x47, 0xC0};
        EXPECT_EQ(feed(in), (std::vector<got>{{1, {0x47}}}));
    }
}

struct param_case {
    const char* what;
    int port;
    param p;
    std::uint8_t value;
    bytes wire;
};

// The times are sent in units of 10 ms, so 300 ms is 30, and 1920 ms is 192, which is 0xC0 and
// needs escaping. The type byte joins port and command: port 15 with command 4 gives 0xF4.
const param_case param_cases[] = {
    {"TXDELAY 300 ms", 0, param::txdelay, 30, {/* FEND */ 0xC0, /* port 0, TXDELAY */ 0x01, 30, 0xC0}},
    {"P-persistence 63", 1, param::persist, 63, {0xC0, /* port 1, P */ 0x12, 63, 0xC0}},
    {"SLOTTIME 100 ms", 2, param::slottime, 10, {0xC0, 0x23, 10, 0xC0}},
    {"TXTAIL 0", 15, param::txtail, 0, {0xC0, 0xF4, 0, 0xC0}},
    {"FULLDUPLEX on", 0, param::fullduplex, 1, {0xC0, 0x05, 1, 0xC0}},
    {"TXDELAY 1920 ms: the value is FEND", 0, param::txdelay, 192, {0xC0, 0x01, 0xDB, 0xDC, 0xC0}},
    {"value FESC", 4, param::persist, 0xDB, {0xC0, 0x42, 0xDB, 0xDD, 0xC0}},
};

TEST(Kiss, ParameterCommands)
{
    for (const auto& c : param_cases) {
        SCOPED_TRACE(c.what);
        // The filler shows up in the comparison if the encoder counts a byte it didn't write.
        bytes out(6, 0x5A);
        int n = encode_param(c.port, c.p, c.value, out);
        ASSERT_GT(n, 0);
        out.resize(std::size_t(n));
        EXPECT_EQ(out, c.wire);
    }
    bytes out(6);
    EXPECT_EQ(encode_param(16, param::txdelay, 1, out), -1);
    // Four bytes are enough for a plain value (FEND, type, value, FEND), so only the escape makes
    // this one fail.
    bytes small(4);
    EXPECT_EQ(encode_param(0, param::txdelay, 0xC0, small), -1) << "an escaped value needs 5";
}

} // namespace
} // namespace vm::kiss
