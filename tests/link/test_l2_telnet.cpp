// The TCP byte stream: telnet commands and answers, line ends, 8-bit data.
// Every case is also fed split at every position, as TCP may deliver it.
#include "link/l2_telnet.h"

#include <gtest/gtest.h>

#include <string>

namespace vm::l2 {
namespace {

using bytes = std::string;   // raw bytes, 0xFF included

// With telnet and text both false the codec is that of a link port and must pass every byte.
struct in_case {
    const char* what;
    bool telnet, text;
    bytes in;
    bytes data;      // what the box gets
    bytes reply;     // what goes back to the peer
};

// A std::string, so that + can join it with literals. Where a letter such as b follows a hex
// escape the literals are split, or the compiler would read it as another hex digit.
const bytes I = "\xff";

// Refusals mirror the request: DO (0xFD) is answered by WONT (0xFC), WILL (0xFB) by DONT (0xFE). A
// request that changes nothing gets no answer, which keeps two sides from answering each other
// forever. Inside a subnegotiation a doubled 0xFF is data; only 0xFF 0xF0 ends it. Texts with a
// zero byte need their length given.
const in_case in_cases[] = {
    {"CR ends a line", true, true, "ab\rcd\r", "ab\rcd\r", ""},
    {"CR LF is one line end", true, true, "ab\r\ncd\r\n", "ab\rcd\r", ""},
    {"CR NUL is one line end", true, true, bytes("ab\r\0cd", 6), "ab\rcd", ""},
    {"lone LF (netcat) ends a line", true, true, "ab\ncd\n", "ab\rcd\r", ""},
    {"two CRs are two lines", true, true, "\r\r", "\r\r", ""},
    {"LF CR is two lines", true, true, "\n\r", "\r\r", ""},
    {"IAC IAC is a data byte 0xFF", true, true, "a" + I + I + "b", "a\xff" "b", ""},
    {"8-bit data passes", true, true, "\x80\xfe\x01", "\x80\xfe\x01", ""},
    {"NOP and GA carry nothing", true, true, "a" + I + "\xf1" + I + "\xf9" "b", "ab", ""},
    {"subnegotiation dropped", true, true, "a" + I + "\xfa\x18\x01" + I + I + "x" + I + "\xf0" "b", "ab", ""},
    {"DO SGA accepted", true, true, I + "\xfd\x03", "", I + "\xfb\x03"},
    {"DO TTYPE refused", true, true, I + "\xfd\x18", "", I + "\xfc\x18"},
    {"WILL NAWS refused", true, true, I + "\xfb\x1f", "", I + "\xfe\x1f"},
    {"WILL SGA accepted", true, true, I + "\xfb\x03", "", I + "\xfd\x03"},
    {"DO ECHO not offered: refused", true, true, I + "\xfd\x01", "", I + "\xfc\x01"},
    {"repeated DO SGA answered once", true, true, I + "\xfd\x03" + I + "\xfd\x03", "", I + "\xfb\x03"},
    {"DONT of an option that is off: no answer", true, true, I + "\xfe\x03", "", ""},
    {"DO then DONT SGA", true, true, I + "\xfd\x03" + I + "\xfe\x03", "", I + "\xfb\x03" + I + "\xfc\x03"},
    {"binary agreed: line ends pass as they are", true, true, I + bytes("\xfb\0a\r\nb\n", 7), "a\r\nb\n",
     I + bytes("\xfd\0", 2)},
    {"link port: every byte as it is", false, false, "a\r\n" + I + I + bytes("\n\r\0", 3),
     "a\r\n" + I + I + bytes("\n\r\0", 3), ""},
};

// Feeds the bytes from `from` up to but not including `to`. Output is added to d and r, so two
// calls build up one result.
void feed(telnet_codec& c, const bytes& in, std::size_t from, std::size_t to, std::vector<std::uint8_t>& d,
          std::vector<std::uint8_t>& r) {
    tn_input(c, reinterpret_cast<const std::uint8_t*>(in.data()) + from, int(to - from), d, r);
}

bytes str(const std::vector<std::uint8_t>& v) { return bytes(v.begin(), v.end()); }

TEST(L2Telnet, InputAtEverySplit) {
    for (const auto& c : in_cases) {
        SCOPED_TRACE(c.what);
        // Both ends are included, so one of the two calls may be empty. A split between CR and LF,
        // or inside a command, works only if the codec keeps its state between calls, hence a
        // fresh codec for each split.
        for (std::size_t split = 0; split <= c.in.size(); ++split) {
            SCOPED_TRACE(split);
            telnet_codec codec = telnet_codec_for(c.telnet, c.text);
            std::vector<std::uint8_t> d, r;
            feed(codec, c.in, 0, split, d, r);
            feed(codec, c.in, split, c.in.size(), d, r);
            EXPECT_EQ(str(d), c.data);
            EXPECT_EQ(str(r), c.reply);
        }
    }
}

// Ordinary text with CR LF leaves `seen` false, so a raw client is not mistaken for a telnet one;
// the first command sets it.
TEST(L2Telnet, TelnetCommandMarksAClient) {
    telnet_codec c = telnet_codec_for(true, true);
    std::vector<std::uint8_t> d, r;
    const bytes raw = "DL1ABC\r\n";
    feed(c, raw, 0, raw.size(), d, r);
    EXPECT_FALSE(c.seen);
    const bytes cmd = I + "\xfd\x03";
    feed(c, cmd, 0, cmd.size(), d, r);
    EXPECT_TRUE(c.seen);
}

struct out_case {
    const char* what;
    bool telnet, text;
    bytes in, out;
};

// A CR gets an LF added unless the box sends its own, so both "\r" and "\r\n" reach the peer as
// one line end.
const out_case out_cases[] = {
    {"CR becomes CR LF", true, true, "a\rb\r", "a\r\nb\r\n"},
    {"the box's own CR LF stays one line end", true, true, "a\r\nb", "a\r\nb"},
    {"lone LF passes", true, true, "a\nb", "a\nb"},
    {"0xFF doubled", true, true, "\xff", "\xff\xff"},
    {"link port: CR stays CR, 0xFF single", false, false, "a\r\xff\n", "a\r\xff\n"},
};

TEST(L2Telnet, Output) {
    for (const auto& c : out_cases) {
        SCOPED_TRACE(c.what);
        telnet_codec codec = telnet_codec_for(c.telnet, c.text);
        std::vector<std::uint8_t> out;
        tn_output(codec, reinterpret_cast<const std::uint8_t*>(c.in.data()), int(c.in.size()), out);
        EXPECT_EQ(str(out), c.out);
    }
}

// The codec must remember the CR from the first call, or the LF that opens the second would give
// the peer an extra line.
TEST(L2Telnet, OutputCrLfSplitAcrossCalls) {
    telnet_codec codec = telnet_codec_for(true, true);
    std::vector<std::uint8_t> out;
    tn_output(codec, reinterpret_cast<const std::uint8_t*>("a\r"), 2, out);
    tn_output(codec, reinterpret_cast<const std::uint8_t*>("\nb"), 2, out);
    EXPECT_EQ(str(out), "a\r\nb");
}

// DO BINARY concerns what the box sends, as WILL BINARY does what it receives. Line ends then pass
// unchanged, but 0xFF is still doubled because it would otherwise start a command.
TEST(L2Telnet, BinaryAgreedForOutput) {
    telnet_codec codec = telnet_codec_for(true, true);
    std::vector<std::uint8_t> d, r, out;
    const bytes dobin = I + bytes("\xfd\0", 2);
    feed(codec, dobin, 0, dobin.size(), d, r);
    EXPECT_EQ(str(r), I + bytes("\xfb\0", 2));
    tn_output(codec, reinterpret_cast<const std::uint8_t*>("\r\n\xff"), 3, out);
    EXPECT_EQ(str(out), "\r\n\xff\xff");
}

// The same DO ECHO that is refused without an offer counts here as the reply to the box's WILL and
// must stay unanswered. DONT ECHO after the WONT is treated alike.
TEST(L2Telnet, EchoOfferedForThePasswordOnly) {
    telnet_codec codec = telnet_codec_for(true, true);
    std::vector<std::uint8_t> out, d, r;
    tn_echo(codec, true, out);
    EXPECT_EQ(str(out), I + "\xfb\x01");
    const bytes doecho = I + "\xfd\x01";      // the client's answer: no answer back
    feed(codec, doecho, 0, doecho.size(), d, r);
    EXPECT_TRUE(r.empty());
    // tn_echo adds to the vector, so it is emptied to show what the second call alone writes.
    out.clear();
    tn_echo(codec, true, out);
    EXPECT_TRUE(out.empty()) << "offered once";
    tn_echo(codec, false, out);
    EXPECT_EQ(str(out), I + "\xfc\x01");
    const bytes dontecho = I + "\xfe\x01";
    feed(codec, dontecho, 0, dontecho.size(), d, r);
    EXPECT_TRUE(r.empty());
}

} // namespace
} // namespace vm::l2
