// A whole radio session over a kiss port: a station (our link machine behind
// a test TNC on loopback) connects to the box's link call, the login daemon
// accepts, the box's login greets it, it QUITs, and the logbook has it.
#include "kiss_tnc.h"
#include "link_session_waits.h"
#include "users/test_login_fixture.h"

#include "kernel/box.h"
#include "kernel/mbstart.h"
#include "link/channel_table.h"
#include "link/l2api.h"
#include "link/link.h"

#include <filesystem>

namespace vm::test {
namespace {

// Runs one login from the radio side to the logbook. SetUp opens the test TNC, writes its TCP port
// into "l2ports.vmr" and installs the link layer; the test then starts the daemon, connects a
// station and waits for each stage before it goes on. These pointers are global because the
// functions given to run and wait_until capture nothing.
kiss_tnc* g_tnc;
kiss_station* g_st;

class KissLogin : public LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        const int port = tnc_.listen_tcp();
        ASSERT_GT(port, 0);
        tnc_.params.frack = 1000;
        g_tnc = &tnc_;
        tncs() = {&tnc_};
        monitored().clear();
        pump_stop() = false;
        // The TNC must be listening already, as its port number is known only then.
        std::ofstream("l2ports.vmr") << "kiss 127.0.0.1:" << port << " DB0BOX port=1\n";
        // Taken before install_link, so that TearDown can put back the operations that were there
        // before.
        saved_link_ = link_channel;
        install_link();
        link_hooks = link_hooks_t{};
        mailbox_ready = true;
    }
    void TearDown() override {
        // The list holds a pointer to this fixture's tnc_, so it is emptied before the fixture
        // goes away.
        tncs().clear();
        tnc_exit();
        mailbox_ready = false;
        link_channel = saved_link_;
        LoginTest::TearDown();
    }
    kiss_tnc tnc_;

private:
    link_ops saved_link_{};
};

TEST_F(KissLogin, AStationLogsInAndQuitsIntoTheLogbook) {
    run([](char*) {
        userinit();
        start_logind();
        wait_until([] { return tncports != 0; }, 1000);
        l2::monitor_on(0xFFFF);
        newprocess(0, 0, tnc_pump, "tnc");
        ASSERT_TRUE(wait_until([] { return g_tnc->connected(); }, 5000));
        g_st = &g_tnc->station("DL1ABC-3", "DB0BOX-8");
        ASSERT_EQ(g_st->dl->connect(), 0);
        // connect returning 0 does not show that the box has answered; the prompt does, so QUIT is
        // sent only after it.
        ASSERT_TRUE(wait_until([] { return g_st->in.find("-->") != std::string::npos; }, 30000)) << g_st->in;
        kiss_tnc::write(*g_st, "QUIT\r");
        EXPECT_TRUE(wait_until([] { return g_st->dl->link_state_code() == 1; }, 60000));
        // Collects the last monitored frames while the box still runs; the checks after run read
        // them.
        drain_monitor();
        request_shutdown("test");
    });
    EXPECT_NE(g_st->in.find("Velomar V1.07b3 (DOS)\r"), std::string::npos) << g_st->in;
    EXPECT_EQ(g_st->in.find('\n'), std::string::npos) << "radio lines end with CR only";
    // The space after the call matters: the station came as DL1ABC-3, but the logbook has it
    // without the SSID.
    EXPECT_NE(logbook_text().find("DL1ABC "), std::string::npos) << logbook_text();
    EXPECT_NE(monitored().find("\nR1 DL1ABC-3>DB0BOX-8>SABM,P"), std::string::npos) << monitored();
    EXPECT_NE(monitored().find("\nT1 DB0BOX-8>DL1ABC-3>UA,F"), std::string::npos) << monitored();
    EXPECT_NE(monitored().find(">DB0BOX-8>I"), std::string::npos) << monitored();
}

} // namespace
} // namespace vm::test
