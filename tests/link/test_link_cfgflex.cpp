// The CFGFLEX job against a node played over the loopback port: the file goes
// out as typed lines, the node's answers are kept until its last prompt, and
// the link is closed at the end.
#include "link/test_link_fixture.h"

namespace vm::test {
namespace {

using Cfgflex = LinkTest;

// Each test starts cfgflex as a session task and plays the node it calls: it accepts the connect,
// collects what the job sends and types answers back. Three CRs in a row mark the end of the
// sending, the last line's own CR and two bare ones. The answer file is read only after the task
// has gone.
TEST_F(Cfgflex, SendsTheFileAndKeepsTheAnswersUpToTheLastPrompt) {
    static std::string sent;
    sent.clear();
    std::ofstream("cfgflex.vmr") << "port 1\nmode 1200\n";
    with_logind([](char*) {
        const int listener = l2::loop_listen("DB0NOD");
        const int tid = newprocess(TF_SESSION | TF_CRON, 0, cfgflex, "DB0NOD");
        // Static, so that the polling lambda below can use it without a capture.
        static int node;
        ASSERT_TRUE(wait_until([listener] { return (node = l2::loop_accepted(listener)) != 0; }, 5000));
        wait_until([] { return (sent += received(node)).find("\r\r\r") != std::string::npos; }, 5000);
        // Two prompts answer two lines; the text after the second prompt must not reach the file.
        send(node, "port set\r=>\rmode set\r=>\rnot kept\r");
        EXPECT_TRUE(wait_until([tid] { return tcbof(tid) == nullptr; }, 60000));
        EXPECT_EQ(l2::loop_status(node), l2::LOOP_GONE);
    });
    EXPECT_EQ(sent, "port 1\rmode 1200\r\r\r");
    EXPECT_EQ(file("cfgflex.out"), "port set\n=>\nmode set\n=>\n");
    const std::string t = traced();
    EXPECT_NE(t.find("cfgflex: connect DB0NOD"), std::string::npos);
    EXPECT_NE(t.find("cfgflex: sending cfgflex.vmr"), std::string::npos);
    EXPECT_NE(t.find("cfgflex: receive cfgflex.out"), std::string::npos);
}

// An answer line starting with *** is itself kept, but nothing after it. Three lines were sent and
// only one prompt came back, so the job ends here without waiting for the other prompts.
TEST_F(Cfgflex, AnErrorOfTheNodeEndsTheAnswers) {
    std::ofstream("cfgflex.vmr") << "a\nb\nc\n";
    with_logind([](char*) {
        const int listener = l2::loop_listen("DB0NOD");
        const int tid = newprocess(TF_SESSION | TF_CRON, 0, cfgflex, "DB0NOD");
        static int node;
        ASSERT_TRUE(wait_until([listener] { return (node = l2::loop_accepted(listener)) != 0; }, 5000));
        static std::string sent;
        sent.clear();
        wait_until([] { return (sent += received(node)).find("\r\r\r") != std::string::npos; }, 5000);
        send(node, "=>\r*** unknown command\rmore\r");
        EXPECT_TRUE(wait_until([tid] { return tcbof(tid) == nullptr; }, 60000));
    });
    EXPECT_EQ(file("cfgflex.out"), "=>\n*** unknown command\n");
}

TEST_F(Cfgflex, NoNodeNoJob) {
    with_logind([](char*) {
        // Nobody listens for DB0NIX, so the connect fails, the task ends within the bound and no
        // answer file is created.
        const int tid = newprocess(TF_SESSION | TF_CRON, 0, cfgflex, "DB0NIX");
        EXPECT_TRUE(wait_until([tid] { return tcbof(tid) == nullptr; }, 5000));
    });
    EXPECT_NE(traced().find("makeconn: fail DB0NIX"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("cfgflex.out"));
}

} // namespace
} // namespace vm::test
