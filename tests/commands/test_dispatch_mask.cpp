// Passwords typed on a command line never reach the trace, the command log or
// the process list's input column.
#include "commands/dispatch.h"

#include "test_dispatch_fixture.h"

#include "kernel/trace.h"

#include <string>

namespace vm {
namespace {

using test::DispatchTest;

// The table pairs typed lines with the text that may be logged, and the first test holds
// cmd_masker and ispwcommand against it directly. The session tests then send real lines through
// mbcommand, once as sysop and once without that flag, and read the log files afterwards. The
// table covers the masking itself, and the session shows that the dispatcher applies it before it
// writes anything down.
struct mask_case {
    const char* line;
    const char* logged;
};

const mask_case mask_cases[] = {
    {"ALTER PW geheim", "ALTER PW ***"},
    {"a pw=geheim", "a pw=***"},
    {"alt ttypw geheim", "alt ttypw ***"},
    {"A T geheim", "A T ***"},                  // T can only be TTYPW
    {"  ALTER   PW   geheim x", "  ALTER   PW   ***"},
    {"PRIV 4711", "PRIV ***"},
    {"PW geheim", "PW ***"},
    {"MD5 geheim", "MD5 ***"},
    {"SETUSER DL1XYZ PW geheim", "SETUSER DL1XYZ PW ***"},
    {"SETU DL1XYZ TTYPW geheim", "SETU DL1XYZ TTYPW ***"},
    // nothing secret: unchanged
    {"ALTER PW", "ALTER PW"},
    {"ALTER NAME Hans", "ALTER NAME Hans"},
    {"ALTER PWLINE 1", "ALTER PWLINE 1"},
    {"PS -w", "PS -w"},
    {"SETPW DL1XYZ 3", "SETPW DL1XYZ 3"},
    {"", ""},
};

TEST(CommandMask, HidesPasswordArguments)
{
    for (const auto& c : mask_cases) {
        char out[80];
        cmd_masker(c.line, out, sizeof out);
        EXPECT_STREQ(out, c.logged) << c.line;
        // ispwcommand has to agree with the masker: it is true exactly when masking changes the
        // line. "ALTER PW" without an argument therefore counts as false, although it names the
        // password keyword.
        EXPECT_EQ(ispwcommand(c.line), std::string(c.line) != c.logged) << c.line;
    }
}

TEST_F(DispatchTest, PasswordsStayOutOfTheLogs)
{
    // Static, so that the lambda without captures can fill it and the value outlives the session
    // task.
    static std::string inputline;
    session([] {
        session_t* s = cursession();
        // The command log takes these lines because of this flag; the next test runs WHOAMI
        // without it and finds nothing there.
        s->sysop = 1;
        par.tracelevel = 0;
        mbcommand("ALTER PW verysecret", 1);
        mbcommand("al ttypw othersecret", 1);
        mbcommand("PRIV codeword", 1);
        // Copied before WHOAMI runs, so that the check sees the line PRIV left behind.
        inputline = curtcb()->inputline;
        mbcommand("WHOAMI", 1);
    });
    const std::string cmdlog = test::file("trace/cmdlog.vmr");
    const std::string syslog = test::file("trace/syslog_r.vmr");
    EXPECT_NE(cmdlog.find("ALTER PW ***"), std::string::npos) << cmdlog;
    EXPECT_NE(cmdlog.find("WHOAMI"), std::string::npos);
    EXPECT_NE(syslog.find("ALTER PW ***"), std::string::npos) << syslog;
    for (const char* secret : {"verysecret", "othersecret", "codeword"}) {
        EXPECT_EQ(cmdlog.find(secret), std::string::npos) << secret;
        EXPECT_EQ(syslog.find(secret), std::string::npos) << secret;
    }
    EXPECT_EQ(inputline, "PRIV ***");
}

TEST_F(DispatchTest, NonSysopLinesStayOutOfTheCommandLog)
{
    session([] { mbcommand("WHOAMI", 1); });
    EXPECT_EQ(test::file("trace/cmdlog.vmr").find("WHOAMI"), std::string::npos);
}

} // namespace
} // namespace vm
