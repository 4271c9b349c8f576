// GREP over real files: selection, numbering and counting options, long
// lines, bad patterns and missing files, the stop request, the yield in long
// scans, the viewer hook and the GREP / TGREP command lines.
#include "store/grep.h"
#include "store/pattern.h"

#include "commands/test_output_home.h"

#include "commands/dispatch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace vm::test {
namespace {

// A message file holding the texts grep prints, "t" for the others.
void write_grep_messages()
{
    std::filesystem::create_directories("msg");
    std::ofstream out("msg/messages.gb", std::ios::binary);
    // One heading line, then one quoted line per message in index order, so message i stands on
    // line i + 2. Leaving one out would shift every text after it.
    out << "Fixture\r\n";
    for (int i = 0; i < MAXMSG; ++i) {
        std::string text = "t";
        // The doubled backslash writes a backslash and an n into the file, not a line feed, which
        // keeps each message on a single line.
        if (i == 172) text = "no file %s\\n";
        if (i == 302) text = "%d found\\n";
        if (i == 303) text = "bad pattern\\n";
        if (i == 155 || i == 156) text = fixture_text(i);
        out << "\"" << text << "\"\r\n";
    }
}

// What the user saw, with the link's CR turned back into LF.
std::string seen()
{
    std::string o = script_output(LINK);
    for (char& c : o)
        if (c == '\r') c = '\n';
    return o;
}

class Grep : public OutputHome {
protected:
    void SetUp() override {
        OutputHome::SetUp();
        write_grep_messages();
        // CR LF lines as the box's logs have them, and an unterminated last line.
        write_file("data.vmr", "alpha one\r\nBeta two\r\ngamma three\nalpha four");
    }
    // grep in a session; its result.
    int search(const char* file, const char* pattern, std::uint32_t options) {
        // grep gives -1 for an error and a count from 0 upwards otherwise, so -2 shows that the
        // session never got as far as calling it.
        int result = -2;
        // Drops the output of earlier searches, so that seen() afterwards covers this search
        // alone.
        script_reset();
        session([&] { result = grep(file, pattern, options); });
        return result;
    }
};

// `result` is the number of selected lines and is expected even where `output` is empty because
// the options suppress printing.
struct grep_case {
    const char* pattern;
    std::uint32_t options;
    const char* output;
    int result;
};

// The patterns run over the four lines of data.vmr. RX_V selects the lines that do not match, here
// 2 and 3. RX_C replaces the lines by a total, and RX_X drops that as well. RX_R first prints the
// parsed pattern: '^' appears as (1), a space as (32), and letters are in upper case when case is
// ignored.
const grep_case grep_cases[] = {
    {"alpha", 0, "alpha one\nalpha four\n", 2},              // no options: ignore case
    {"ALPHA", RX_ASGIVEN, "", 0},
    {"ALPHA", RX_I, "alpha one\nalpha four\n", 2},
    {"^b", 0, "Beta two\n", 1},
    {"e$", 0, "alpha one\ngamma three\n", 2},                // the CR is no part of the line
    {"r$", 0, "", 0},                                       // the last line has no line feed
    {"alpha", RX_V, "Beta two\ngamma three\n", 2},
    {"a", RX_N | RX_I, "1:alpha one\n2:Beta two\n3:gamma three\n4:alpha four\n", 4},
    {"alpha", RX_C | RX_I, "2 found\n", 2},
    {"alpha", RX_C | RX_X | RX_I, "", 2},
    {"alpha", RX_C | RX_V | RX_I, "2 found\n", 2},
    {"^a", RX_R | RX_I, "RegEx: \"(1)A\"\nalpha one\nalpha four\n", 2},
    {"a l", RX_R | RX_I, "RegEx: \"A(32)L\"\n", 0},
};

TEST_F(Grep, OptionsTable)
{
    for (const auto& c : grep_cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(search("data.vmr", c.pattern, c.options), c.result);
        EXPECT_EQ(seen(), c.output);
    }
}

TEST_F(Grep, BadPatternAndMissingFile)
{
    // Both failures return -1, so only the printed message tells them apart. Each call has just
    // one thing wrong: here the file exists, and in the next call the pattern is valid.
    EXPECT_EQ(search("data.vmr", "a**", 0), -1);
    EXPECT_EQ(seen(), "bad pattern\n");
    EXPECT_EQ(search("nofile.vmr", "a", 0), -1);
    EXPECT_EQ(seen(), "no file nofile.vmr\n");
}

TEST_F(Grep, LongLineIsCutAndCountsOnce)
{
    write_file("long.vmr", std::string(300, 'x') + "END\nnext\n");
    // END follows 300 other characters and lies beyond the cut, so it is not found.
    EXPECT_EQ(search("long.vmr", "END", 0), 0);
    EXPECT_EQ(search("long.vmr", "^next", RX_N | RX_I), 1);
    // Number 2 proves that the dropped rest of the long line is not counted as a line of its own.
    EXPECT_EQ(seen(), "2:next\n");
    // The end anchor fits at the cut: the kept part ends in x although the line in the file ends
    // in END.
    EXPECT_EQ(search("long.vmr", "x$", RX_C | RX_I), 1);
    EXPECT_EQ(seen(), "1 found\n");
}

TEST_F(Grep, StopRequestEndsTheSearch)
{
    std::string many;
    for (int i = 0; i < 200; ++i) many += "line\n";
    write_file("many.vmr", many);
    script_reset();
    // The input is waiting before the search begins, so grep finds it the first time it looks.
    script_feed(LINK, "\r");
    int result = -2;
    session([&] { result = grep("many.vmr", "line", RX_C | RX_I); });
    // Every line matches, so the count equals the lines scanned: the search gave up after 50 of
    // 200 and still returned what it had counted.
    EXPECT_EQ(result, 50);
    EXPECT_NE(seen().find("*** stopped"), std::string::npos);
}

// Shared between the searching session and the ticker task, whose start function has no parameter
// to pass them through.
int ticks;
bool scanning;

// Counts one tick per turn and then yields, so `ticks` measures how often the search let another
// task run. The loop ends only when `scanning` is cleared.
void ticker(char*)
{
    while (scanning) {
        ++ticks;
        wait_event(EV_YIELD);
    }
}

TEST_F(Grep, LongScanLetsOtherTasksRun)
{
    std::string big;
    for (int i = 0; i < 10000; ++i) big += "line " + std::to_string(i) + "\n";
    write_file("big.vmr", big);
    ticks = 0;
    scanning = true;
    int result = -2, during = -1;
    script_reset();
    session([&] {
        newprocess(0, 0, ticker, "");
        result = grep("big.vmr", "9$", RX_C | RX_X | RX_I);
        // Taken directly after grep returns, so turns the ticker gets later are not credited to
        // the search.
        during = ticks;
        scanning = false;
    });
    // Of the numbers 0 to 9999 every tenth ends in 9, which makes 1000.
    EXPECT_EQ(result, 1000);
    // A yield at least every 50 lines gives 10000 / 50 = 200 turns; one fewer is accepted.
    EXPECT_GE(during, 10000 / 50 - 1);
}

TEST_F(Grep, ViewerHookHonoursRemovedI)
{
    install_grep();
    ASSERT_NE(cmdhooks.grep, nullptr);
    int removed = -2, kept = -2;
    session([&] {
        // Options 0 mean something different here than in a direct grep call. There 0 ignores
        // case, as the first row of grep_cases shows; through the hook a missing RX_I makes the
        // search exact, so ALPHA finds nothing.
        removed = cmdhooks.grep("data.vmr", "ALPHA", 0);
        kept = cmdhooks.grep("data.vmr", "ALPHA", RX_I);
    });
    // The hook is global and would otherwise stay installed for later tests.
    cmdhooks.grep = nullptr;
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(kept, 2);
}

struct command_case {
    bool tgrep;
    const char* args;
    const char* output;
};

// "-i-" switches ignoring case off, and quotes keep a blank inside the pattern. GREP needs both a
// pattern and a file. TGREP finds t_db0abc.vmr with the call in either case, and a BBS name
// containing a slash gets the syntax line.
const command_case command_cases[] = {
    {false, "-n ALPHA data.vmr", "1:alpha one\n4:alpha four\n"},
    {false, "-i- ALPHA data.vmr", ""},
    {false, "\"a o\" data.vmr", "alpha one\n"},
    {false, "alpha", "Syntax: GREP <pattern> <file>\n"},
    {false, "", "Syntax: GREP <pattern> <file>\n"},
    {true, "-c fwd db0abc", "1 found\n"},
    {true, "fwd DB0ABC", "10:00 fwd to DB0ABC\n"},
    {true, "fwd ../data", "Syntax: TGREP [pattern] <fwd-bbs>\n"},
    {true, "fwd db0/ab", "Syntax: TGREP [pattern] <fwd-bbs>\n"},
    {true, "", "Syntax: TGREP [pattern] <fwd-bbs>\n"},
};

TEST_F(Grep, CommandLines)
{
    write_file("trace/t_db0abc.vmr", "09:00 start\r\n10:00 fwd to DB0ABC\r\n");
    for (const auto& c : command_cases) {
        SCOPED_TRACE(c.args);
        static std::string args;
        // The commands take a char*, so they are given a writable copy instead of the literal from
        // the table.
        args = c.args;
        const bool tgrep = c.tgrep;
        script_reset();
        session([tgrep] {
            if (tgrep) mbtgrep(args.data());
            else mbgrep(args.data());
        });
        EXPECT_EQ(seen(), c.output);
    }
}

TEST_F(Grep, TgrepWithoutPatternShowsTheTrace)
{
    write_file("trace/t_db0abc.vmr", "09:00 start\r\n10:00 fwd to DB0ABC\r\n");
    static char args[] = "db0abc";
    script_reset();
    session([] { mbtgrep(args); });
    // A single argument is taken as the BBS and not as a pattern, unlike GREP, where one argument
    // is a syntax error.
    EXPECT_NE(seen().find("10:00 fwd to DB0ABC"), std::string::npos);
}

} // namespace
} // namespace vm::test
