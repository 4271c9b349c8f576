// What the dispatcher prepares before the message store takes over: CHECK's
// time limit and search text, NEXT's line, REPLY without a message, CD.
#include "commands/cmdtable.h"

#include "test_dispatch_fixture.h"

#include "kernel/systime.h"

#include <string>

namespace vm {
namespace {

using test::DispatchTest;

// Holds what the CHECK hook was given, plus the session fields at that moment. since starts at -1,
// a value that neither test expects.
struct check_seen {
    std::string search;
    std::int32_t since = -1;
    std::int32_t newcheck = 0;
    int rangefrom = 0, rangeto = 0;
};

// A static behind a function, so the hook lambdas can fill it without a capture and the test can
// read it after the session.
check_seen& seen()
{
    static check_seen s;
    return s;
}

TEST_F(DispatchTest, CheckWithoutArgumentsUsesTheStoredCheckTime)
{
    cmdhooks.checklist = [](const char* search, std::int32_t since) {
        seen().search = search;
        seen().since = since;
        seen().newcheck = cursession()->newcheck;
    };
    static std::int32_t now;
    session([] {
        session_t* s = cursession();
        s->user.checktime = 1000;
        saveuser(&s->user);
        s->user.checktime = 0;       // the stored record counts
        // Taken before the command, so the new check time can be equal or later, but not earlier.
        now = utctime();
        mbcommand("CHECK", 1);
    });
    EXPECT_EQ(seen().since, 1000);
    EXPECT_EQ(seen().search, "");
    EXPECT_GE(seen().newcheck, now);
}

TEST_F(DispatchTest, CheckWithArgumentsTakesRangeAndQuotedText)
{
    cmdhooks.checklist = [](const char* search, std::int32_t since) {
        // The record outlives a test, so it is reset before each new set of values.
        seen() = check_seen{};
        seen().search = search;
        seen().since = since;
        seen().newcheck = cursession()->newcheck;
        seen().rangefrom = cursession()->rangefrom;
        seen().rangeto = cursession()->rangeto;
    };
    session([] {
        cursession()->newcheck = 77;
        mbcommand("CHECK 5-9 \"dx\"", 1);
    });
    // The quotes are gone and the text is in upper case, while the range went into the session
    // fields instead of the search text.
    EXPECT_EQ(seen().search, "DX");
    EXPECT_EQ(seen().since, 0);
    EXPECT_EQ(seen().newcheck, 77);          // only a plain CHECK moves it
    EXPECT_EQ(seen().rangefrom, 5);
    EXPECT_EQ(seen().rangeto, 9);

    session([] { mbcommand("CHECK -r", 1); });
    EXPECT_EQ(seen().since, 0);              // option R: no time limit
}

TEST_F(DispatchTest, NextReadsTheFollowingMessage)
{
    static std::string line;
    static int full;
    cmdhooks.mbread = [](char* args, int f) {
        line = args;
        full = f;
    };
    session([] {
        session_t* s = cursession();
        std::strcpy(s->nextboard, "DX");
        // From message 4 plain NEXT must ask for 5, and with option R for 3. The hook reads
        // nothing and the number is set again before the second command.
        s->nextnum = 4;
        mbcommand("NEXT", 1);
    });
    EXPECT_EQ(line, "DX 5");
    EXPECT_EQ(full, 1);
    session([] {
        session_t* s = cursession();
        std::strcpy(s->nextboard, "DX");
        s->nextnum = 4;
        mbcommand("N -r", 1);
    });
    EXPECT_EQ(line, "DX 3");
}

TEST_F(DispatchTest, ReplyNeedsAMessage)
{
    static int calls;
    // The counter is static and would keep its value if the test ran twice in one process.
    calls = 0;
    cmdhooks.mbchange = [](char*, int mode) {
        EXPECT_EQ(mode, 5);
        ++calls;
    };
    session([] {
        // Without a current message the answer is message 86 and the hook is not called. Only the
        // second REPLY, with number 3, reaches it.
        cursession()->nextnum = 0;
        mbcommand("REPLY", 1);
        cursession()->nextnum = 3;
        mbcommand("REPLY", 1);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_NE(out().find("[86]"), std::string::npos);
}

TEST_F(DispatchTest, CdSelectsOrReportsTheBoard)
{
    static std::string selected, board;
    cmdhooks.selectboard = [](const char* name, int) {
        selected = name;
        // Returning 0 stands for an unknown board and leads to message 87. For DX the hook fills
        // fullboard, and the test expects the dispatcher to carry that name over into board.
        if (std::strcmp(name, "DX")) return 0;
        std::strcpy(cursession()->fullboard, "DX");
        return 3;
    };
    session([] {
        mbcommand("cd dx", 1);
        // Copied before the second CD, so that the failing command cannot affect the value
        // checked.
        board = cursession()->board;
        mbcommand("CD nosuch", 1);
    });
    EXPECT_EQ(board, "DX");
    EXPECT_EQ(selected, "NOSUCH");
    EXPECT_NE(out().find("[87:NOSUCH]"), std::string::npos);
    session([] { mbcommand("CD", 1); });
    EXPECT_EQ(selected, "DL1ABC");           // no name: the own mailbox
}

TEST_F(DispatchTest, SmallCommands)
{
    static std::int32_t slept;
    session([] {
        mbcommand("WALL", 1);
        mbcommand("SLEEP x", 1);
        // The time is taken after the faulty SLEEP, which must only show its syntax, so the
        // difference covers the valid command.
        const std::int32_t t0 = utctime();
        mbcommand("SLEEP 3", 1);
        slept = utctime() - t0;
        par.tellmode = 0;
        mbcommand("TELL DB0XYZ DIR", 1);
        mbcommand("USERS", 1);
    });
    // All answers are in one output, and each is searched for on its own, so their order is not
    // tested.
    const std::string o = out();
    EXPECT_NE(o.find("[90]"), std::string::npos);
    EXPECT_NE(o.find("Syntax: SLEEP <seconds>\n"), std::string::npos);
    EXPECT_GE(slept, 3);
    EXPECT_NE(o.find("[165:TELL]"), std::string::npos);
    EXPECT_NE(o.find("You      DL1ABC"), std::string::npos) << o;
}

} // namespace
} // namespace vm
