// Character input and output on a user's link: the look-ahead of the input
// test, line reading, draining, output in frames with transmit credit, and
// the user output layer running over the installed link operations.
#include "link/test_link_fixture.h"

namespace vm::test {
namespace {

// The tests run their checks inside the session task, while a second script plays the station and
// types the input. This handle is shared by both sides: the script sets it on connecting, a
// session can send more input through it, and the test reads the box's output from it after the
// link has ended.
int g_station;

class LinkIo : public LinkTest {
protected:
    // Runs body as the session of one station once the station has sent
    // `text` (what came before the session started is drained by it).
    static void session_of(const char* text, void (*body)()) {
        // Static, because the lambdas below capture nothing; both are set before the daemon can
        // start a session.
        static const char* sent;
        static void (*real)();
        sent = text;
        real = body;
        session_body() = [] {
            // An empty text has nothing to wait for, so the body starts at once.
            wait_until([] { return *sent == 0 || tnc_waiting(curtcb()->channel); }, 2000);
            real();
        };
        // The text is sent only after the session has recorded itself, or the drain at its start
        // could swallow it. Waiting for the link to go lets the body finish before shutdown is
        // requested.
        with_logind([](char*) {
            g_station = l2::loop_connect("DL1ABC", "DB0XYZ", nullptr);
            wait_until([] { return sessions().size() == 1; }, 2000);
            send(g_station, sent);
            wait_until([] { return l2::loop_status(g_station) == l2::LOOP_GONE; }, 5000);
        });
    }
};

// A status of 1 means an ordinary character is next, 13 a CR and 0 nothing. The length -20 ends
// the line at the semicolon, giving ab; the last argument 0 keeps the line end as LF, giving cd
// and LF. The LF after the CR is skipped, so the third read gives ef.
TEST_F(LinkIo, LookAheadAndLines) {
    static std::vector<std::string> got;
    got.clear();
    session_of("ab;cd\r\nef\r", [] {
        const int ch = curtcb()->channel;
        got.push_back(std::to_string(tnc_status(ch)));
        char buf[32];
        tnc_getline(buf, -20, 1);
        got.push_back(buf);
        tnc_getline(buf, 20, 0);
        got.push_back(buf);
        tnc_getline(buf, 20, 1);
        got.push_back(buf);
        got.push_back(std::to_string(tnc_status(ch)));
        got.push_back(std::to_string(tnc_waiting(ch)));
        // The CR is seen by the status without being taken, then read as 13; X then gives status 1
        // until the drain discards it.
        send(g_station, "\rX");
        got.push_back(std::to_string(tnc_status(ch)));
        got.push_back(std::to_string(tnc_getc(ch)));
        got.push_back(std::to_string(tnc_status(ch)));
        tnc_drain(ch);
        got.push_back(std::to_string(tnc_waiting(ch)));
        got.push_back(std::to_string(tnc_getc(ch)));
    });
    const std::vector<std::string> want = {"1", "ab", "cd\n", "ef", "0", "0", "13", "13", "1", "0", "-1"};
    EXPECT_EQ(got, want);
}

// The length counts characters without the final zero, so 5 needs a buffer of at least 6. The rest
// of the line stays for the next read.
TEST_F(LinkIo, ALineIsCutAtItsLength) {
    static std::string first, second;
    session_of("abcdefgh\r", [] {
        char buf[8];
        tnc_getline(buf, 5, 1);
        first = buf;
        tnc_getline(buf, 5, 1);
        second = buf;
    });
    EXPECT_EQ(first, "abcde");
    EXPECT_EQ(second, "fgh");
}

TEST_F(LinkIo, OutputGoesOutWholeInFrames) {
    static std::string sent;
    sent.clear();
    for (int i = 0; i < 1000; ++i) sent += char('a' + i % 26);
    session_of("", [] {
        const int ch = curtcb()->channel;
        EXPECT_TRUE(tnc_room(ch));
        for (char c : sent) tnc_putc(ch, c);
        EXPECT_EQ(chans[ch].pending, 1);
        // Some output is still pending after the last character, and only the flush sends it.
        tnc_flush(ch);
        EXPECT_EQ(chans[ch].pending, 0);
        EXPECT_EQ(chans[ch].credit, 0);
    });
    EXPECT_EQ(received(g_station), sent);
}

TEST_F(LinkIo, TheUserOutputLayerTalksOverTheLink) {
    static std::string line;
    session_of("hello box\r", [] {
        char buf[81];
        inputline(buf, 80, 1);
        line = buf;
        putf("you said: %s\n", buf);
    });
    EXPECT_EQ(line, "hello box");
    // The LF written by putf reaches the station as CR, and the CR that ended the input is not
    // part of the line.
    EXPECT_EQ(received(g_station), "you said: hello box\r");
}

TEST_F(LinkIo, WithoutServiceReadsGiveCrAndWritesVanish) {
    // Started without the login daemon, so no service is open. Reads return at once with a CR
    // instead of waiting for input.
    run([](char*) {
        EXPECT_EQ(tncports, 0);
        EXPECT_EQ(tnc_getc(1), '\r');
        EXPECT_EQ(tnc_status(1), 0);
        tnc_putc(1, 'x');
        tnc_sendui("MAIL", "nothing");
        EXPECT_STREQ(tnc_version(), "-\n");
    });
}

} // namespace
} // namespace vm::test
