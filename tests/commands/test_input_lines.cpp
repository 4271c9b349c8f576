// Line input from every channel kind, the secret line, the yes/no question
// and the stop test.
#include "test_output_home.h"

#include "kernel/monring.h"
#include "kernel/sema.h"
#include "kernel/systime.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vm::test {
namespace {

// The input functions run inside a session task, and the inkind of its tcb picks the source: link,
// window, file or none. Link and console input is queued with script_feed, before the task starts
// or while it runs, and files are opened into the session's infile. Results go into variables
// outside the task and are mostly checked after session returns, because a task that runs out of
// input ends inside inputline and would skip checks placed behind it.
class Input : public OutputHome {};

// Switches the current session's input to a file.
void from_file(const char* path) {
    session_t* s = cursession();
    // The old kind is saved before inkind is overwritten, because the end of the file puts this
    // value back.
    s->previnkind = std::uint8_t(curtcb()->inkind);
    s->infile = s_open(path, "srb");
    curtcb()->inkind = IO_FILE;
}

TEST_F(Input, FileLinesUntilTheEnd) {
    write_file("cmds.txt", "first\r\nsecond\nlast without end");
    std::vector<std::string> lines;
    int kind = -1, infile = 0;
    session([&] {
        from_file("cmds.txt");
        char buf[81];
        while (inputline(buf, 80, 1)) lines.push_back(buf);
        kind = curtcb()->inkind;
        infile = cursession()->infile;
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "last without end"}));
    EXPECT_EQ(kind, IO_LINK);      // back to the kind before the file
    EXPECT_EQ(infile, -1);
    // Reaching the end also has to close the file, so no stream may be left open on it.
    EXPECT_EQ(s_status("cmds.txt"), 0);
}

TEST_F(Input, FileLinesKeepTheirEndWhenAsked) {
    write_file("cmds.txt", "a\r\nb\n\nc");
    std::vector<std::string> lines;
    session([&] {
        from_file("cmds.txt");
        char buf[81];
        while (inputline(buf, 80, 0)) lines.push_back(buf);
    });
    // With strip 0 a CR LF pair is reduced to one "\n". An empty line arrives as "\n" and so
    // differs from the end of the file, and the last line gets no line end it did not have.
    EXPECT_EQ(lines, (std::vector<std::string>{"a\n", "b\n", "\n", "c"}));
}

TEST_F(Input, LongFileLineComesInPieces) {
    write_file("cmds.txt", "abcdefghij\nk\n");
    std::vector<std::string> lines;
    session([&] {
        from_file("cmds.txt");
        // Room for the 4 characters asked for and the closing zero. The ten letters come as 4, 4
        // and 2, and the line end after "ij" is used up with that piece, so no empty line appears
        // before "k".
        char buf[5];
        while (inputline(buf, 4, 1)) lines.push_back(buf);
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"abcd", "efgh", "ij", "k"}));
}

TEST_F(Input, EndOfFileRestoresThePreviousKind) {
    write_file("empty.txt", "");
    int result = -1, kind = -1;
    session([&] {
        // IO_NONE differs from the session's usual IO_LINK, so the check below shows that the
        // saved kind is restored and not a fixed one.
        cursession()->previnkind = IO_NONE;
        cursession()->infile = s_open("empty.txt", "srb");
        curtcb()->inkind = IO_FILE;
        // Filled beforehand to prove that inputline empties the buffer even when it returns 0.
        char buf[10] = "junk";
        result = inputline(buf, 9, 1);
        EXPECT_STREQ(buf, "");
        kind = curtcb()->inkind;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(kind, IO_NONE);
    EXPECT_EQ(s_status("empty.txt"), 0);   // the file was closed
}

TEST_F(Input, NoInputGivesEmptyLinesAndEndsAFileOutput) {
    int result = -1, in = -1, out = -1;
    session([&] {
        session_t* s = cursession();
        s->previnkind = IO_LINK;
        s->prevoutkind = IO_LINK;
        s->outfile = s_open("reply.txt", "swb");
        curtcb()->inkind = IO_NONE;
        curtcb()->outkind = IO_FILE;
        putstr("answer\n");
        char buf[10] = "junk";
        // Input kind none is no end of file: the result is 1 with an empty line. The same call
        // ends the redirection, putting both kinds back to their saved values and closing outfile.
        result = inputline(buf, 9, 1);
        EXPECT_STREQ(buf, "");
        in = curtcb()->inkind;
        out = curtcb()->outkind;
        EXPECT_EQ(s->outfile, -1);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(in, IO_LINK);
    EXPECT_EQ(out, IO_LINK);
    // The answer was still on its way when the redirection ended, so closing must not lose it.
    EXPECT_EQ(file("reply.txt"), "answer\n");
}

struct link_case {
    std::string typed;
    int max;
    int strip;
    const char* line;
    const char* rest;      // what the next line read gets
};

// A row's text is a std::string so that it can carry a NUL, which needs the explicit length 8. In
// the last row max is 3 and the line end is kept, so one place stays reserved for it: the first
// read gives "ab" and leaves "cdef", while the stripped row above gives "abc" and "def".
const link_case link_lines[] = {
    {"hello\rnext\r", 80, 1, "hello", "next"},
    {"hello\rnext\r", 80, 0, "hello\n", "next\n"},
    {std::string("he\nl\0lo\r", 8), 80, 1, "hello", ""},   // LF and NUL are skipped
    {"a;b\r", -80, 1, "a", "b"},                              // negative length: ';' ends a line
    {"a;b\r", 80, 1, "a;b", ""},
    {"abcdef\r", 3, 1, "abc", "def"},
    {"abcdef\r", 3, 0, "ab", "cdef\n"},                      // the kept line end counts
};

TEST_F(Input, LinkLines) {
    for (const auto& c : link_lines) {
        SCOPED_TRACE(c.typed);
        // Each row needs a fresh script, or the text and the hangup of the row before would still
        // be in it.
        script_reset();
        script_feed(LINK, c.typed);
        script_hangup(LINK);
        std::string first, second;
        session([&] {
            char buf[100];
            inputline(buf, c.max, c.strip);
            first = buf;
            // The length is positive here, so a ';' can split only the first read.
            inputline(buf, 80, c.strip);     // the task ends here when nothing is left
            second = buf;
        });
        EXPECT_EQ(first, c.line);
        EXPECT_EQ(second, c.rest);
    }
}

TEST_F(Input, AScriptThatFallsSilentEndsTheTask) {
    bool returned = false;
    session([&] {
        char buf[10];
        inputline(buf, 9, 1);
        returned = true;
    });
    // inputline does not return an error when the script has nothing more; the task ends inside
    // the call and the line after it is not reached.
    EXPECT_FALSE(returned);
}

TEST_F(Input, LineCountsAndTimes) {
    script_feed(LINK, "abc\r");
    int rx = -1, stop = -1, lines = -1;
    std::int32_t last = 0;
    session([&] {
        session_t* s = cursession();
        // Both counters start above zero, so the zeros checked below must come from reading a
        // line.
        s->stopcount = 2;
        s->linecount = 7;
        char buf[81];
        inputline(buf, 80, 1);
        rx = s->rxbytes;
        stop = s->stopcount;
        lines = s->linecount;
        last = curtcb()->lastinput;
    });
    // Three letters and the carriage return: the line end counts as received although it is
    // stripped from the text.
    EXPECT_EQ(rx, 4);
    EXPECT_EQ(stop, 0);
    EXPECT_EQ(lines, 0);
    EXPECT_NE(last, 0);
}

TEST_F(Input, PendingOutputGoesOutBeforeWaiting) {
    script_feed(LINK, "typed ahead\r");
    script_hangup(LINK);
    session([] {
        char buf[20];
        putstr("Name: ");
        inputline(buf, 19, 1);      // input is there: the frame may grow on
        putstr("Password: ");
        inputline(buf, 19, 1);      // nothing there: the prompt must leave first
    });
    // One frame with both prompts shows that the first read did not send early and that the second
    // sent before it waited. A flush at every read would give two frames.
    EXPECT_EQ(script_frames(LINK), (std::vector<std::string>{"Name: Password: "}));
}

TEST_F(Input, SecretLineStaysOutOfTheMonitor) {
    script_feed(LINK, "geheim\rvisible\r");
    std::string secret, after_secret, after_visible, recorded;
    session([&] {
        setinputline("LOGIN");
        monring_t ring{};
        curtcb()->monitor = &ring;
        char buf[81];
        inputline_secret(buf, 80, 1);
        secret = buf;
        // Taken between the two reads, so that it holds just what the secret line left in the
        // ring.
        after_secret.assign(ring.data, ring.wr);
        inputline(buf, 80, 1);
        after_visible.assign(ring.data, ring.wr);
        // The ring is a local of this lambda, so the pointer must be cleared before the lambda
        // ends, or the tcb would keep pointing at a dead object.
        curtcb()->monitor = nullptr;
        recorded = curtcb()->inputline;
    });
    EXPECT_EQ(secret, "geheim");
    EXPECT_EQ(after_secret, "");
    EXPECT_EQ(after_visible, "visible\n");
    EXPECT_EQ(recorded, "LOGIN");   // blank only while the secret is read
}

// At file scope because the task bodies are lambdas without captures.
std::string seen_inputline;

TEST_F(Input, SecretLineBlanksTheRecordedLineWhileWaiting) {
    seen_inputline = "unset";
    run([](char*) {
        // It takes two tasks: one blocks in inputline_secret while the other looks at its tcb from
        // outside.
        const int user = newprocess(TF_SESSION, LINK, [](char*) {
            setinputline("ALTER PW");
            char buf[20];
            inputline_secret(buf, 19, 1);
        }, "user");
        wdelay(1000);                  // the user task now waits for its password
        // If the task were already gone, "unset" would remain and the test would fail instead of
        // passing by accident.
        if (const tcb* t = tcbof(user)) seen_inputline = t->inputline;
        // Fed only after the look, so the user task is surely still waiting then and can finish
        // afterwards.
        script_feed(LINK, "pw\r");
    });
    EXPECT_EQ(seen_inputline, "");
}

TEST_F(Input, WindowLineIsEchoedUnlessSecret) {
    // The literal is split after \x08 because the following "c" would otherwise be read as another
    // hex digit.
    script_feed(0, "ab\x08" "c\rpw\r");
    std::string line, secret;
    session([&] {
        curtcb()->inkind = curtcb()->outkind = IO_WINDOW;
        char buf[81];
        inputline(buf, 80, 1);
        line = buf;
        inputline_secret(buf, 80, 1);
        secret = buf;
    });
    EXPECT_EQ(line, "ac");
    EXPECT_EQ(secret, "pw");
    // The backspace is echoed as back, blank, back, which wipes the "b" from the screen. The
    // secret line adds nothing but its line end, hence the two newlines at the close.
    EXPECT_EQ(script_output(0), "ab\x08 \x08" "c\n\n");
}

TEST_F(Input, InputStatusPerKind) {
    int none = -1, file_ = -1, link_empty = -1, link_char = -1, link_line = -1;
    write_file("f.txt", "x\n");
    session([&] {
        curtcb()->inkind = IO_NONE;
        none = inputstatus();
        from_file("f.txt");
        file_ = inputstatus();
        curtcb()->inkind = IO_LINK;
        link_empty = inputstatus();
        script_feed(LINK, "ab");
        link_char = inputstatus();
        script_feed(LINK, "\r");
        link_line = inputstatus();
    });
    EXPECT_EQ(none, 1);
    EXPECT_EQ(file_, 1);
    EXPECT_EQ(link_empty, 0);
    EXPECT_EQ(link_char, 1);
    // 13 is the carriage return: a whole line is waiting, whereas 1 on the link means characters
    // without a line end yet.
    EXPECT_EQ(link_line, 13);
}

TEST_F(Input, IncharFromAFileEndsWithMinusOne) {
    write_file("bin.dat", std::string("A\0", 2));
    std::vector<int> got;
    session([&] {
        from_file("bin.dat");
        for (int i = 0; i < 3; ++i) got.push_back(inchar());
    });
    // A NUL is data and comes back as 0, so callers must test for -1 to find the end.
    EXPECT_EQ(got, (std::vector<int>{'A', 0, -1}));
}

struct yesno_case {
    const char* typed;
    int result;
};

// Yes is accepted as y, j or o, whatever the case, and whole words count like their first letter.
// An empty or unknown answer gives -1, so callers must not treat the result as a plain truth
// value.
const yesno_case yesno_answers[] = {
    {"y\r", 1}, {"Yes\r", 1}, {"j\r", 1}, {"o\r", 1},
    {"n\r", 0}, {"no\r", 0},
    {"\r", -1}, {"x\r", -1}, {"?\r", -1},
};

TEST_F(Input, YesNo) {
    write_messages("gb", MAXMSG);
    for (const auto& c : yesno_answers) {
        SCOPED_TRACE(c.typed);
        script_reset();
        script_feed(LINK, c.typed);
        // -2 is none of the expected results, so a task that ended inside yesno would show up.
        int result = -2;
        session([&] { result = yesno("Erase %s?"); });
        EXPECT_EQ(result, c.result);
        // The question is a value, never a format.
        EXPECT_EQ(script_output(LINK), "Erase %s? (Y/N) \r");
    }
}

TEST_F(Input, YesNoTakesTheLetterOfTheLanguage) {
    std::filesystem::create_directories("msg");
    {
        std::ofstream out("msg/messages.gb", std::ios::binary);
        out << "Fixture\r\n";
        // Number 155 is the question text. The letter before the slash in "(S/N)" is what makes
        // "s" a yes here.
        for (int i = 0; i < MAXMSG; ++i) out << (i == 155 ? "\"%s (S/N) \"\r\n" : "\"t\"\r\n");
    }
    script_feed(LINK, "s\r");
    int result = -2;
    session([&] { result = yesno("Seguir"); });
    EXPECT_EQ(result, 1);
}

TEST_F(Input, StoptestPrintsTheNoticeOnce) {
    write_messages("gb", MAXMSG);
    script_feed(LINK, "\r");
    std::vector<int> results;
    session([&] {
        for (int i = 0; i < 3; ++i) results.push_back(stoptest());
    });
    // A command may ask again after a stop: one typed line end makes all three calls return 2, but
    // the notice is printed once.
    EXPECT_EQ(results, (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(count_of(script_output(LINK), "*** stopped"), 1);
}

TEST_F(Input, StoptestWithoutInputGoesOn) {
    int result = -1;
    session([&] { result = stoptest(); });
    EXPECT_EQ(result, 0);
    run([](char*) { EXPECT_EQ(stoptest(), 0); });   // no session at all
}

} // namespace
} // namespace vm::test
