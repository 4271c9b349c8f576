// The frame monitor: the text of one frame, the Monitor task showing what
// the service reports once TNC TRACE switched it on, and the TNC command.
#include "link/test_link_fixture.h"

namespace vm::test {
namespace {

// The frame only points at its data, and the bytes live in the static string. A second call
// overwrites them, so finish with one frame before building the next. Fields not set here stay
// zero, which gives a received frame on port 0.
l2::frameblock frame(const char* from, const char* to, std::uint8_t type, const std::string& data = "") {
    static std::string keep;
    keep = data;
    l2::frameblock f{};
    l2::addr_from_text(f.source, from);
    l2::addr_from_text(f.dest, to);
    f.type = type;
    f.command = 1;
    f.pid = 0xF0;
    f.len = std::uint16_t(keep.size());
    f.data = reinterpret_cast<const std::uint8_t*>(keep.data());
    return f;
}

// Besides returning the text, this checks for every caller that the reported length equals the
// length of the string written.
std::string text_of(const l2::frameblock& f) {
    char out[2000];
    const int n = monformat(f, out, sizeof out);
    EXPECT_EQ(n, int(std::strlen(out)));
    return out;
}

TEST(Monformat, UiFrameWithShortText) {
    l2::frameblock f = frame("DL1ABC", "MAIL", l2::FT_UI, "Mail for: DL2XY\r");
    EXPECT_EQ(text_of(f), "\nR0 DL1ABC>MAIL>UI,C,F0\nMail for: DL2XY");
    // With the command bit set, the poll bit turns the C of the header into P. The transmitted
    // flag changes R to T, and the port supplies the digit after it.
    f.pf = 1;
    f.transmitted = 1;
    f.port = 3;
    EXPECT_EQ(text_of(f), "\nT3 DL1ABC>MAIL>UI,P,F0\nMail for: DL2XY");
}

TEST(Monformat, BinaryIFrameShowsItsLengthOnly) {
    std::string bin(60, '\0');
    // The values wrap at 256, for instance 37 * 7 = 259 becomes 3, so control characters and bytes
    // above 127 both occur.
    for (int i = 0; i < 60; ++i) bin[std::size_t(i)] = char(i * 7);
    l2::frameblock f = frame("DL1ABC-2", "DB0XYZ", l2::FT_I, bin);
    f.nr = 3;
    f.ns = 5;
    // I35 is nr followed by ns.
    EXPECT_EQ(text_of(f), "\nR0 DL1ABC-2>DB0XYZ>I35,C,F0\n<BIN 60 Bytes>");
}

TEST(Monformat, TextIsBinaryOnlyPastFortyBytesAndTenOddOnes) {
    // 40 bytes of control characters are still shown: the frame is not longer than 40.
    const std::string forty(40, '\x01');
    EXPECT_EQ(text_of(frame("A1A", "B1B", l2::FT_I, forty)).find("<BIN"), std::string::npos);
    // Ten odd ones in the first 40 are text; eleven are binary.
    std::string ten = std::string(10, '\x80') + std::string(50, 'a');
    // Both strings are 60 bytes long and so pass the length condition, which leaves the count of
    // odd characters to decide.
    std::string eleven = std::string(11, '\x80') + std::string(49, 'a');
    EXPECT_EQ(text_of(frame("A1A", "B1B", l2::FT_I, ten)).find("<BIN"), std::string::npos);
    EXPECT_NE(text_of(frame("A1A", "B1B", l2::FT_I, eleven)).find("<BIN 60 Bytes>"), std::string::npos);
}

TEST(Monformat, HeaderFields) {
    struct header_case {
        std::uint8_t type, command, pf, nr;
        const char* expect;
    };
    // Command and poll/final bit together choose the last letter: 1 and 0 give C, 1 and 1 give P,
    // 0 and 0 give R, 0 and 1 give F. The receive number follows the name for RR, RNR and REJ but
    // not for the other types here.
    const header_case cases[] = {
        {l2::FT_RR, 0, 0, 3, "\nR0 DL1ABC>DB0XYZ>RR3,R"},
        {l2::FT_RNR, 0, 1, 2, "\nR0 DL1ABC>DB0XYZ>RNR2,F"},
        {l2::FT_REJ, 1, 0, 7, "\nR0 DL1ABC>DB0XYZ>REJ7,C"},
        {l2::FT_SABM, 1, 1, 0, "\nR0 DL1ABC>DB0XYZ>SABM,P"},
        {l2::FT_DISC, 1, 1, 0, "\nR0 DL1ABC>DB0XYZ>DISC,P"},
        {l2::FT_DM, 0, 1, 0, "\nR0 DL1ABC>DB0XYZ>DM,F"},
        {l2::FT_UA, 0, 1, 0, "\nR0 DL1ABC>DB0XYZ>UA,F"},
        {l2::FT_FRMR, 0, 0, 0, "\nR0 DL1ABC>DB0XYZ>FRMR,R"},
        {l2::FT_XID, 1, 0, 0, "\nR0 DL1ABC>DB0XYZ>XID,C"},
    };
    for (const header_case& c : cases) {
        SCOPED_TRACE(c.expect);
        l2::frameblock f = frame("DL1ABC", "DB0XYZ", c.type);
        f.command = c.command;
        f.pf = c.pf;
        f.nr = c.nr;
        EXPECT_EQ(text_of(f), c.expect);
    }
}

TEST(Monformat, DigipeatersDamaAndDataCharacters) {
    l2::frameblock f = frame("DL1ABC", "DB0XYZ", l2::FT_I, "one\rtwo\athree\r");
    f.ndigi = 2;
    // One of the two digipeaters has passed the frame on, so the star stands after DB0AA and not
    // after DB0BB-3.
    f.repeated = 1;
    l2::addr_from_text(f.digi[0], "DB0AA");
    l2::addr_from_text(f.digi[1], "DB0BB-3");
    f.dama = 1;
    // Inside the text a carriage return becomes a line feed and the bell character becomes '#'.
    // The final carriage return is dropped.
    EXPECT_EQ(text_of(f), "\nR0 DL1ABC/DB0AA*/DB0BB-3>DB0XYZ>I00,C,F0,DAMA\none\ntwo#three");
}

TEST(Monformat, IpFramesSkipTheirHeaders) {
    // The payload starts after 40 bytes, and nothing of those bytes may appear in the text.
    const std::string ip = std::string(40, '\x45') + "payload";
    l2::frameblock f = frame("DL1ABC", "DB0XYZ", l2::FT_UI, ip);
    f.pid = 0xCC;
    EXPECT_EQ(text_of(f), "\nR0 DL1ABC>DB0XYZ>UI,C,CC <TCP/IP>\npayload");
}

TEST(Monformat, ALongFrameIsCutToTheBuffer) {
    l2::frameblock f = frame("DL1ABC", "DB0XYZ", l2::FT_I, std::string(300, 'x'));
    char out[64];
    const int n = monformat(f, out, sizeof out);
    // One of the 64 bytes is kept for the terminator, and the result is the length written, not
    // the length the full text would have had.
    EXPECT_EQ(n, 63);
    EXPECT_EQ(std::strlen(out), 63u);
}

using MonitorTask = LinkTest;

TEST_F(MonitorTask, ShowsFramesOnceTracingIsOn) {
    with_logind([](char*) {
        const int mon = newprocess(TF_WINDOW, 0, monitor_task, "Monitor");
        // The monitor task needs time to start, otherwise an empty window would prove nothing
        // about tracing being off.
        wdelay(2000);
        l2::loop_ui("DL1ABC", "MAIL", 0xF0, "before\r", 7);
        wdelay(1000);
        EXPECT_EQ(window_text(), "") << "tracing is off";
        // The command takes a writable buffer, so a string literal cannot be passed directly.
        char on[] = "TRACE 0";
        tnccommand(on);
        wdelay(1000);
        l2::loop_ui("DL1ABC", "MAIL", 0xF0, "Mail for: DL2XY\r", 16);
        // One connect yields both directions: the SABM is shown as received and the UA answering
        // it as transmitted.
        const int st = l2::loop_connect("DL2ABC", "DB0XYZ", nullptr);
        wait_until([] { return !sessions().empty(); }, 2000);
        wdelay(1000);
        const std::string w = window_text();
        EXPECT_NE(w.find("\nR0 DL1ABC>MAIL>UI,C,F0\nMail for: DL2XY"), std::string::npos) << w;
        EXPECT_NE(w.find("\nR0 DL2ABC>DB0XYZ>SABM,P"), std::string::npos) << w;
        EXPECT_NE(w.find("\nT0 DB0XYZ>DL2ABC>UA,F"), std::string::npos) << w;
        EXPECT_EQ(w.find("before"), std::string::npos);
        // Selecting port 1 replaces the earlier selection instead of adding to it, so frames on
        // port 0 disappear from the window.
        char port1[] = "TRACE 1";
        tnccommand(port1);
        wdelay(1000);
        window_text().clear();
        send(st, "hello\r");
        wdelay(1000);
        EXPECT_EQ(window_text(), "") << "the loopback port is port 0";
        tnc_sendui("MAIL via DB0AA", "from the box\n");
        EXPECT_TRUE(tcbof(mon));
    });
}

TEST_F(MonitorTask, WithoutServiceTheMonitorStopsTheBox) {
    run([](char*) {
        newprocess(TF_WINDOW, 0, monitor_task, "Monitor");
        wdelay(3000);
        request_shutdown("test");
    });
    EXPECT_TRUE(box.stop);
    EXPECT_NE(file("trace/syslog.vmr").find("l2sim: stop V1.07b3 DOS (test)"), std::string::npos);
}

TEST_F(MonitorTask, UiFramesAreSentFromTheLinkCall) {
    with_logind([](char*) {
        newprocess(TF_WINDOW, 0, monitor_task, "Monitor");
        // The request is set directly, without the TNC command: mask 0xFFFF selects all sixteen
        // ports, and 3 is the mode that TRACE with a port number sets as well.
        monreq = {0xFFFF, 3};
        wdelay(2000);
        tnc_sendui("MAIL,DB0AA", "NONE\n");
        wdelay(1000);
    });
    // The name after the comma became the digipeater, and the source is the box's own link call.
    EXPECT_NE(window_text().find("\nT0 DB0XYZ/DB0AA>MAIL>UI,C,F0\nNONE"), std::string::npos)
        << window_text();
}

// TNC writes to the sysop's window.
TEST_F(MonitorTask, TncTraceCommand) {
    struct tnc_case {
        const char* args;
        const char* out;
        std::uint16_t mask;
        std::uint8_t mode;
    };
    // The mask is 1 shifted by the port number, so port 2 gives 0x0004 and port 15 gives 0x8000,
    // while "-" selects every port. Port 16 has no bit and switches tracing off, as do a missing
    // or non-numeric value. Off means mode 0 with the mask back at 0xFFFF. "T" is accepted for
    // TRACE, but TXDELAY is not, so a shared first letter is not enough.
    static const tnc_case cases[] = {
        {"TRACE 2", "TRACE 0x0004\n", 0x0004, 3},
        {"trace 0", "TRACE 0x0001\n", 0x0001, 3},
        {"T 15", "TRACE 0x8000\n", 0x8000, 3},
        {"TRACE -", "TRACE 0xFFFF\n", 0xFFFF, 3},
        {"TRACE", "TRACE off\n", 0xFFFF, 0},
        {"TRACE x", "TRACE off\n", 0xFFFF, 0},
        {"TRACE 16", "TRACE off\n", 0xFFFF, 0},
        {"TXDELAY 30", "Syntax: tnc trace <value>\n", 0xFFFF, 0},
        {"MODE 1", "Syntax: tnc trace <value>\n", 0xFFFF, 0},
        {"", "Syntax: tnc trace <value>\n", 0xFFFF, 0},
    };
    for (const tnc_case& c : cases) {
        SCOPED_TRACE(c.args);
        // The task functions are lambdas without captures, so the current case reaches them
        // through a static pointer.
        static const tnc_case* current;
        current = &c;
        window_text().clear();
        run([](char*) {
            newprocess(TF_WINDOW, 0, [](char*) {
                char line[40];
                std::snprintf(line, sizeof line, "%s", current->args);
                tnccommand(line);
            }, "Sysop");
        });
        EXPECT_EQ(window_text(), c.out);
        EXPECT_EQ(monreq.mask, c.mask);
        EXPECT_EQ(monreq.mode, c.mode);
    }
}

} // namespace
} // namespace vm::test
