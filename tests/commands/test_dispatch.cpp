// The dispatcher on single lines: empty and unknown lines and their score,
// the 130-character cut, the cursor-up repeat, the restriction sets and where
// words that are no command go.
#include "commands/cmdtable.h"

#include "test_dispatch_fixture.h"

#include <string>

namespace vm {
namespace {

using test::DispatchTest;

// The score adds up over the lines: the empty one gives 1, the unknown one 5 more, which makes 6.
// A return value of 1 means that the line was not carried out.
TEST_F(DispatchTest, EmptyAndUnknownLinesScore)
{
    static int rc[3], score[3];
    session([] {
        session_t* s = cursession();
        rc[0] = mbcommand("   ", 1);
        score[0] = s->errcount;
        rc[1] = mbcommand("XYZZY plugh", 1);
        score[1] = s->errcount;
        rc[2] = mbcommand("WHOAMI", 1);
        score[2] = s->errcount;
    });
    EXPECT_EQ(rc[0], 1);
    EXPECT_EQ(score[0], 1);
    EXPECT_EQ(rc[1], 1);
    EXPECT_EQ(score[1], 6);
    EXPECT_EQ(rc[2], 0);
    EXPECT_EQ(score[2], 0);      // a command carried out clears the score
    EXPECT_NE(out().find("[81:XYZZY plugh]"), std::string::npos);
    EXPECT_EQ(out().find("[82]"), std::string::npos);
}

TEST_F(DispatchTest, HelpLevelAddsTheHintToUnknown)
{
    session([] {
        // The hint, message 82, must follow directly after message 81. The test above expects no
        // hint where the help level was left alone.
        cursession()->user.helplevel = 1;
        mbcommand("XYZZY", 1);
    });
    EXPECT_NE(out().find("[81:XYZZY][82]"), std::string::npos);
}

TEST_F(DispatchTest, LongLineIsCutAt130)
{
    static std::string recorded;
    session([] {
        // The line has 200 characters. The error message must show the first 130 of them, the X
        // and 129 times A.
        const std::string line = "X" + std::string(199, 'A');
        mbcommand(line.c_str(), 1);
        recorded = curtcb()->inputline;
    });
    const std::string cut = "X" + std::string(129, 'A');
    EXPECT_NE(out().find("[81:" + cut + "]"), std::string::npos);
    // The copy in the task's inputline is shorter still and keeps 59 characters.
    EXPECT_EQ(recorded, cut.substr(0, 59));
}

TEST_F(DispatchTest, CursorUpRepeatsTheLastCommand)
{
    static int rc;
    session([] {
        mbcommand("WHOAMI", 1);
        // The escape sequence of the cursor-up key. The return value is that of the repeated
        // command, so 0 here, and the answer appears twice.
        rc = mbcommand("\x1b[A", 1);
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(test::count_of(out(), "You are (DL1ABC)."), 2);
}

TEST_F(DispatchTest, CursorUpDoesNotRepeatAPasswordLine)
{
    static int rc;
    session([] {
        mbcommand("PRIV abcd", 1);
        rc = mbcommand("\x1b[A", 1);
    });
    EXPECT_EQ(rc, 1);      // the masked line is not carried out again
}

TEST_F(DispatchTest, CommandsAreNotTakenAfterQuit)
{
    static int rc;
    session([] {
        // Once quit is set, even a valid command is refused: it returns 1 and prints nothing of
        // its answer.
        cursession()->quit = 1;
        rc = mbcommand("WHOAMI", 1);
    });
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(out().find("You are"), std::string::npos);
}

// One line typed under a given user status, job and password state. answer is the number of the
// expected message, with 0 for neither of the two, and score is the error count afterwards.
struct restrict_case {
    const char* name;
    int status;
    int job;
    int userpw;
    int pwok;
    const char* line;
    int answer;            // 0, 81 or 167
    int score;
};

// A refusal with 81 costs 5 points like an unknown command, while 167 costs none. The rows with SB
// ALL differ only in userpw and pwok: it is refused for userpw 2 without the password, and passes
// once pwok is 1 or userpw is 1.
const restrict_case restrict_cases[] = {
    {"restricted WALL", US_RESTRICTED, J_CMD, 1, 0, "WALL hello", 81, 5},
    {"restricted CP", US_RESTRICTED, J_CMD, 1, 0, "CP 1 X", 81, 5},
    {"restricted TIME", US_RESTRICTED, J_CMD, 1, 0, "TIME", 0, 0},
    {"TELL SEND", 0, J_TELL, 1, 0, "SEND DL1XYZ", 81, 5},
    {"TELL QUIT", 0, J_TELL, 1, 0, "Q", 81, 5},
    {"TELL TIME", 0, J_TELL, 1, 0, "TIME", 0, 0},
    {"CONVERS QUIT", 0, J_CONVERS, 1, 0, "QUIT", 81, 5},
    {"CONVERS SEND", 0, J_CONVERS, 1, 0, "SEND", 0, 0},
    {"userpw 2 SEND", 0, J_CMD, 2, 0, "SB ALL", 167, 0},
    {"userpw 2 ERASE", 0, J_CMD, 2, 0, "ERASE 1", 167, 0},
    {"userpw 2 with pw", 0, J_CMD, 2, 1, "SB ALL", 0, 0},
    {"userpw 1 SEND", 0, J_CMD, 1, 0, "SB ALL", 0, 0},
    {"TELL before pw", 0, J_TELL, 2, 0, "SEND", 81, 5},   // the first refusal decides
};

TEST_F(DispatchTest, RestrictionSets)
{
    for (const auto& c : restrict_cases) {
        // Static, so that the lambda can reach the current row and hand back the score without a
        // capture.
        static const restrict_case* cur;
        static int score;
        cur = &c;
        // Output would otherwise pile up over the rows, and a message from an earlier one would be
        // found again.
        script_clear_output(0);
        session([] {
            session_t* s = cursession();
            s->user.status = std::uint16_t(cur->status);
            s->job = std::int16_t(cur->job);
            s->pwok = std::uint8_t(cur->pwok);
            par.userpw = cur->userpw;
            mbcommand(cur->line, 1);
            score = s->errcount;
        });
        const std::string o = out();
        EXPECT_EQ(score, c.score) << c.name;
        // Comparing two truth values checks both directions: the message must be there when
        // expected and absent when not.
        EXPECT_EQ(o.find("[81:") != std::string::npos, c.answer == 81) << c.name << ": " << o;
        EXPECT_EQ(o.find("[167]") != std::string::npos, c.answer == 167) << c.name << ": " << o;
    }
}

TEST_F(DispatchTest, ParameterLinesOnlyForSysops)
{
    static int taken[2], quota[2];
    session([] {
        session_t* s = cursession();
        s->sysop = 0;
        // The same line is tried first without and then with the sysop flag. The refused attempt
        // returns 1 and must leave the quota at 0; the second returns 0 and sets it to 77.
        taken[0] = mbcommand("USERQUOTA 77", 1);
        quota[0] = par.userquota;
        s->sysop = 1;
        taken[1] = mbcommand("USERQUOTA 77", 1);
        quota[1] = par.userquota;
    });
    EXPECT_EQ(taken[0], 1);
    EXPECT_EQ(quota[0], 0);
    EXPECT_EQ(taken[1], 0);
    EXPECT_EQ(quota[1], 77);
}

TEST_F(DispatchTest, TheUplinkTextGivesNoSysopRights)
{
    // a network front end may name itself "Console": rights come from the session flag
    static int quota;
    session([] {
        session_t* s = cursession();
        std::strcpy(s->uplink, "Console");
        s->sysop = 0;
        mbcommand("USERQUOTA 55", 1);
        quota = par.userquota;
    });
    EXPECT_EQ(quota, 0);
}

TEST_F(DispatchTest, RunUtilitiesComeBeforeTheSysopTable)
{
    static std::string offered;
    static int sysop_calls;
    sysop_calls = 0;
    // Returning 1 tells the dispatcher that the line was taken, so the sysop hook must not be
    // called afterwards. The line arrives without its leading blanks.
    cmdhooks.runutil_run = [](char* line) { offered = line; return 1; };
    cmdhooks.sysopcommand = [](char*) { ++sysop_calls; return 1; };
    session([] {
        cursession()->sysop = 1;
        mbcommand("  MYUTIL a b", 1);
    });
    EXPECT_EQ(offered, "MYUTIL a b");
    EXPECT_EQ(sysop_calls, 0);
}

TEST_F(DispatchTest, LaterFunctionsAnswerNotAvailable)
{
    static int rc, score;
    session([] {
        rc = mbcommand("DIR ALL", 1);
        score = cursession()->errcount;
    });
    // The command word is known, so the line counts as carried out and adds nothing to the score,
    // although only the notice is printed.
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(score, 0);
    EXPECT_NE(out().find("DIR: this function is not available yet.\n"), std::string::npos);
}

TEST_F(DispatchTest, SendPreparesTheMessageType)
{
    static char type;
    static int job;
    static std::string args;
    // The values are read inside the hook, because they must already be set when the message store
    // takes over.
    cmdhooks.mbsend = [](char* a) {
        type = cursession()->msgtype;
        job = cursession()->job;
        args = a;
    };
    session([] { mbcommand("sb all @ ww", 1); });
    EXPECT_EQ(type, 'B');
    EXPECT_EQ(job, J_SEND);
    // The command word is removed and the rest keeps its case as typed.
    EXPECT_EQ(args, "all @ ww");
    // Without an addressee the answer is message 85.
    session([] { mbcommand("SEND", 1); });
    EXPECT_NE(out().find("[85]"), std::string::npos);
}

TEST_F(DispatchTest, TellModeKeepsItsJob)
{
    static int job;
    // Read while the command runs, as a job changed and later restored would not show afterwards.
    // SEND in the test above sets a job of its own, whereas DIR must leave J_TELL in place.
    cmdhooks.dirlist = [](char*, int) { job = cursession()->job; };
    session([] {
        cursession()->job = J_TELL;
        mbcommand("DIR", 0);
    });
    EXPECT_EQ(job, J_TELL);
}

} // namespace
} // namespace vm
