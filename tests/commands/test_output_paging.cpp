// Character output: the page prompt and its answers, line ends per channel
// kind, frames cut at the packet length, counters.
#include "test_output_home.h"

#include "config/params.h"
#include "kernel/monring.h"
#include "kernel/sema.h"

#include <gtest/gtest.h>

namespace vm::test {
namespace {

// The fixture resets the scripts only between tests, so a test that loops over several cases has
// to call script_reset itself, or it would compare the output of earlier rounds too.
class Paging : public OutputHome {};

// The three numbers are the session fields expected right after the output, not return values. A
// quit raises stopcount as well as quit, while "c" leaves both at 0 and sets nopaging alone.
struct answer_case {
    const char* answer;   // what the user types at "+?>"
    int stopcount;
    int quit;
    int nopaging;
};

const answer_case answers[] = {
    {"\r", 0, 0, 0},       // Enter: go on
    {" \r", 0, 0, 0},      // blank: go on
    {"q\r", 1, 1, 0},      // quit after the command
    {"B\r", 1, 1, 0},
    {"c\r", 0, 0, 1},      // no more prompts in this command
    {"n\r", 1, 0, 0},      // anything else only stops the output
    {"xyz\r", 1, 0, 0},
};

TEST_F(Paging, PromptAnswers) {
    for (const auto& a : answers) {
        SCOPED_TRACE(a.answer);
        script_reset();
        script_feed(LINK, a.answer);
        // Starting at -1 keeps a body that never ran from passing as an expected 0.
        int stop = -1, quit = -1, nopaging = -1;
        session([&] {
            session_t* s = cursession();
            s->user.lines = 2;
            putstr("one\ntwo\n");
            stop = s->stopcount;
            quit = s->quit;
            nopaging = s->nopaging;
        });
        // The prompt stands on the last line of the page, before that line's own CR: with lines at
        // 2, "two" is followed by "+?>" and then by the line end.
        EXPECT_EQ(script_output(LINK), "one\rtwo+?>\r");
        EXPECT_EQ(stop, a.stopcount);
        EXPECT_EQ(quit, a.quit);
        EXPECT_EQ(nopaging, a.nopaging);
    }
}

TEST_F(Paging, NoPromptWithoutLines) {
    session([] {
        cursession()->user.lines = 0;
        for (int i = 0; i < 50; ++i) putstr("line\n");
    });
    EXPECT_EQ(count_of(script_output(LINK), "+?>"), 0);
    EXPECT_EQ(count_of(script_output(LINK), "line\r"), 50);
}

TEST_F(Paging, PromptEveryPageUntilC) {
    script_feed(LINK, "\rc\r");
    session([] {
        cursession()->user.lines = 3;
        for (int i = 0; i < 12; ++i) putstr("x\n");
    });
    // Prompts after lines 3 and 6; "C" at the second one ends them.
    EXPECT_EQ(script_output(LINK), "x\rx\rx+?>\rx\rx\rx+?>\rx\rx\rx\rx\rx\rx\r");
}

TEST_F(Paging, CLastsUntilTheCommandEnds) {
    script_feed(LINK, "c\r");
    session([] {
        session_t* s = cursession();
        s->user.lines = 2;
        for (int i = 0; i < 6; ++i) putstr("x\n");
        s->nopaging = 0;   // what the command loop does after each command line
        // Fed only now, because a line already waiting during the first output could be taken for
        // one typed to stop it.
        script_feed(LINK, "\r");
        for (int i = 0; i < 2; ++i) putstr("y\n");
    });
    EXPECT_EQ(count_of(script_output(LINK), "+?>"), 2);
}

TEST_F(Paging, LineTypedDuringOutputStopsIt) {
    script_feed(LINK, "stop\r");
    int stop = -1;
    session([&] {
        putstr("a\n");
        stop = cursession()->stopcount;
    });
    EXPECT_EQ(stop, 1);
}

TEST_F(Paging, FileOutputNeverPrompts) {
    int stop = -1;
    session([&] {
        session_t* s = cursession();
        // On a link, one line per page would prompt after every line, so three lines without a
        // prompt show that the output kind decides.
        s->user.lines = 1;
        s->outfile = s_open("out.txt", "swb");
        curtcb()->outkind = IO_FILE;
        putstr("a\nb\nc\n");
        // Closed before the test reads the file back, so that all three lines are in it.
        s_close(s->outfile);
        stop = s->stopcount;
    });
    EXPECT_EQ(file("out.txt"), "a\nb\nc\n");
    EXPECT_EQ(stop, 0);
}

struct kind_case {
    int kind;
    const char* want;
};

TEST_F(Paging, LineEndsPerChannelKind) {
    const kind_case kinds[] = {
        {IO_LINK, "a\rb\r"},      // a radio user gets CR
        {IO_WINDOW, "a\nb\n"},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        script_reset();
        session([&] {
            curtcb()->outkind = std::uint16_t(k.kind);
            putstr("a\r\nb\n");   // CR is always dropped
        });
        // Window output is collected on channel 0, not on LINK.
        EXPECT_EQ(script_output(k.kind == IO_LINK ? LINK : 0), k.want);
    }
}

TEST_F(Paging, FramesAtThePacketLength) {
    struct paclen_case {
        int user, box;
        std::size_t frame;        // 0: nothing is cut
    };
    const paclen_case cases[] = {
        {10, 0, 10},
        {0, 8, 8},                // the box's length when the user has none
        {4, 8, 4},                // the user's wins
        {0, 0, 0},
    };
    // 33 characters, so every cut leaves a rest: length 10 gives three frames and 3 characters
    // over, length 8 four frames and 1 over. The rest shows up in script_output but not as a
    // frame.
    const std::string text = "012345678901234567890123456789012";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user * 1000 + c.box);
        script_reset();
        par.paclen = c.box;
        session([&] {
            cursession()->user.paclen = std::uint16_t(c.user);
            putstr(text.c_str());
        });
        std::vector<std::string> want;
        // The test of c.frame also ends the loop at once for length 0, where i would never
        // advance.
        for (std::size_t i = 0; c.frame && i + c.frame <= text.size(); i += c.frame)
            want.push_back(text.substr(i, c.frame));
        EXPECT_EQ(script_frames(LINK), want);
        EXPECT_EQ(script_output(LINK), text);
    }
    // par is shared by all tests, so the box's length must not stay set for the next one.
    par.paclen = 0;
}

// 256 does not fit in a byte, so a length or counter kept in one would wrap to 0. The 88
// characters after two full frames are not listed as a frame.
TEST_F(Paging, FramesOf256) {
    session([] {
        cursession()->user.paclen = 256;
        for (int i = 0; i < 600; ++i) outraw('x');
    });
    const auto frames = script_frames(LINK);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].size(), 256u);
    EXPECT_EQ(frames[1].size(), 256u);
}

// The flush sends "abc" as a short frame and counting starts afresh. Without the reset the next
// cut would come after "0123456", 7 characters on.
TEST_F(Paging, FlushResetsTheFrame) {
    int chars = -1;
    session([&] {
        cursession()->user.paclen = 10;
        putstr("abc");
        flushout();
        chars = cursession()->framechars;
        putstr("0123456789");
    });
    EXPECT_EQ(chars, 0);
    EXPECT_EQ(script_frames(LINK), (std::vector<std::string>{"abc", "0123456789"}));
}

TEST_F(Paging, CountsEveryCharacterSent) {
    int tx = -1;
    session([&] {
        putstr("ab\r\ncd\n");
        tx = cursession()->txbytes;
    });
    EXPECT_EQ(tx, 6);   // the CR is dropped before it is sent
}

TEST_F(Paging, PutlfFollowsTheUsersSetting) {
    // Each row is the stored lf value and the number of line ends putlf must send for it.
    const int settings[][2] = {{0, 0}, {1, 1}, {3, 3}, {6, 0}};   // 6 is the stored -1
    for (const auto& s : settings) {
        script_reset();
        session([&] {
            cursession()->user.lf = std::uint16_t(s[0]);
            putlf();
        });
        EXPECT_EQ(script_output(LINK), std::string(std::size_t(s[1]), '\r')) << s[0];
    }
}

TEST_F(Paging, LongPutfIsShownWholeAndReported) {
    const std::string longtext(600, 'z');
    session([&] { putf("<%s>\n", longtext.c_str()); });
    EXPECT_EQ(script_output(LINK), "<" + longtext + ">\r");
    EXPECT_NE(file("trace/syslog.vmr").find("#S putf: long <zzz"), std::string::npos);
}

// Started with run instead of session, so session_entry sets no channel or kinds and the task has
// to choose its output kind itself.
TEST_F(Paging, OutputWithoutSession) {
    // A task without a user: no paging, no counters, the text still goes out.
    run([](char*) {
        curtcb()->outkind = IO_WINDOW;
        putf("%d\n", 5);
    });
    EXPECT_EQ(script_output(0), "5\n");
}

TEST_F(Paging, MonitorSeesLineFeedsOfARadioChannel) {
    session([] {
        monring_t ring{};
        curtcb()->monitor = &ring;
        putstr("a\nb");
        // The ring lives on this lambda's stack, so the task must let go of it before the lambda
        // returns.
        curtcb()->monitor = nullptr;
        // wr serves as the length here because the ring started empty and three characters do not
        // wrap it. The monitor gets "\n" where the link itself is sent CR.
        EXPECT_EQ(std::string(ring.data, ring.wr), "a\nb");
    });
}

} // namespace
} // namespace vm::test
