// Whole sessions over the loopback port: a radio station connects, the box's
// login greets it, it runs a command and QUITs, and the logbook has it; a
// station whose link breaks at the prompt is logged out all the same (a
// connect without any input leaves no logbook line, so it types a command).
#include "users/test_login_fixture.h"
#include "link_session_waits.h"

#include "commands/output.h"
#include "kernel/box.h"
#include "kernel/mbstart.h"
#include "link/channel_table.h"
#include "link/l2api.h"
#include "link/l2loop.h"
#include "link/link.h"

#include <filesystem>

namespace vm::test {
namespace {

int g_station;
std::string g_seen;

std::string take(int station) {
    std::string s;
    char buf[512];
    for (int n; (n = l2::loop_recv(station, buf, sizeof buf)) > 0;) s.append(buf, std::size_t(n));
    return s;
}

class LinkLogin : public LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        std::ofstream("l2ports.vmr") << "; no TCP ports in tests\n";
        saved_link_ = link_channel;
        install_link();
        link_hooks = link_hooks_t{};
        mailbox_ready = true;
        g_seen.clear();
    }
    void TearDown() override {
        tnc_exit();
        mailbox_ready = false;
        link_channel = saved_link_;
        LoginTest::TearDown();
    }

    // The box with its login daemon; script runs as the station.
    static void box_with(task_fn script) {
        script_fn() = script;
        run([](char*) {
            userinit();
            start_logind();
            wait_until([] { return tncports != 0; }, 1000);
            script_fn()(nullptr);
            request_shutdown("test");
        });
    }

private:
    static task_fn& script_fn() { static task_fn f; return f; }
    link_ops saved_link_{};
};

TEST_F(LinkLogin, AStationLogsInRunsACommandAndQuits) {
    box_with([](char*) {
        g_station = l2::loop_connect("DL1ABC-3", "DB0BOX-8", nullptr);
        wait_until([] { return (g_seen += take(g_station)).find("-->") != std::string::npos; }, 10000);
        l2::loop_send(g_station, "WHOAMI\r", 7);
        wdelay(3000);
        g_seen += take(g_station);
        l2::loop_send(g_station, "QUIT\r", 5);
        wait_until([] { return l2::loop_status(g_station) == l2::LOOP_GONE; }, 10000);
        g_seen += take(g_station);
    });
    EXPECT_NE(g_seen.find("Velomar V1.07b3 (DOS)\r"), std::string::npos) << g_seen;
    EXPECT_NE(g_seen.find("You are (DL1ABC)"), std::string::npos) << g_seen;
    EXPECT_EQ(g_seen.find('\n'), std::string::npos) << "radio lines end with CR only";
    EXPECT_EQ(l2::loop_status(g_station), l2::LOOP_GONE);
    EXPECT_NE(logbook_text().find("DL1ABC "), std::string::npos) << logbook_text();
}

TEST_F(LinkLogin, ALinkBreakingAtThePromptLogsTheUserOut) {
    static int tid;
    box_with([](char*) {
        g_station = l2::loop_connect("DL1ABC", "DB0BOX-8", "DB0AA");
        wait_until([] { return (g_seen += take(g_station)).find("-->") != std::string::npos; }, 10000);
        g_seen.clear();
        l2::loop_send(g_station, "WHOAMI\r", 7);
        wait_until([] { return (g_seen += take(g_station)).find("-->") != std::string::npos; }, 10000);
        tid = 0;
        for (int i = 1; i < MAXTASKS; ++i)
            if (tcbof(i) && std::string(taskname(i)) == "DL1ABC") tid = i;
        ASSERT_NE(tid, 0);
        l2::loop_disconnect(g_station);
        EXPECT_TRUE(wait_until([] { return tcbof(tid) == nullptr; }, 500));
    });
    EXPECT_NE(logbook_text().find("DL1ABC "), std::string::npos) << logbook_text();
    EXPECT_NE(logbook_text().find("via DB0AA"), std::string::npos) << logbook_text();
}

} // namespace
} // namespace vm::test
