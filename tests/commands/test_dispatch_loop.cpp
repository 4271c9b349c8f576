// The command loop fed like a user at the console: prompt, ';'-separated
// commands, QUIT, and the end of a session that only sends nonsense.
#include "test_dispatch_fixture.h"

#include <string>

namespace vm {
namespace {

using test::DispatchTest;

TEST_F(DispatchTest, LoopRunsSeparatedCommandsUntilQuit)
{
    static int quit;
    script_feed(0, "WHOAMI;CMDLIST\rQUIT\rWHOAMI\r");
    session([] {
        std::strcpy(cursession()->user.prompt, "(%c)>");
        mbcommandloop(1);
        quit = cursession()->quit;
    });
    const std::string o = out();
    EXPECT_EQ(quit, 2);
    EXPECT_EQ(o.rfind("(DL1ABC)>", 0), 0u) << o;           // the first prompt
    const auto who = o.find("You are (DL1ABC).");
    const auto list = o.find("( 1) ALTER");
    ASSERT_NE(who, std::string::npos);
    ASSERT_NE(list, std::string::npos);
    EXPECT_LT(who, list);
    EXPECT_EQ(test::count_of(o, "You are"), 1);            // nothing after QUIT
}

TEST_F(DispatchTest, SevenUnknownCommandsEndTheSession)
{
    // five points each; the loop ends when the score exceeds 30
    static int score;
    std::string lines;
    for (int i = 0; i < 7; ++i) lines += "XYZZY\r";
    script_feed(0, lines + "WHOAMI\r");
    session([] {
        mbcommandloop(0);
        score = cursession()->errcount;
    });
    EXPECT_EQ(score, 35);
    EXPECT_EQ(out().find("You are"), std::string::npos);
}

TEST_F(DispatchTest, SixUnknownCommandsDoNotYet)
{
    std::string lines;
    for (int i = 0; i < 6; ++i) lines += "XYZZY\r";
    script_feed(0, lines + "WHOAMI\rBYE\r");
    session([] { mbcommandloop(0); });
    EXPECT_NE(out().find("You are"), std::string::npos);
}

TEST_F(DispatchTest, LoopDeliversTalkWhileIdle)
{
    static int delivered;
    delivered = 0;
    cmdhooks.talkdeliver = [](int fromloop) {
        EXPECT_EQ(fromloop, 1);
        if (++delivered == 2) cursession()->quit = 1;
        return 1;
    };
    session([] { mbcommandloop(0); });
    EXPECT_EQ(delivered, 2);
}

} // namespace
} // namespace vm
