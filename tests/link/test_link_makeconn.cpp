// Outgoing connections: the SSID step over pairs already in use, the
// channel handed to the task, and the refusals (port busy, no route).
#include "link/test_link_fixture.h"

namespace vm::test {
namespace {

using Makeconn = LinkTest;

// Sixteen values exist, 0 to 15, so stepping from -15 wraps to an explicit "-0" rather than
// dropping the suffix. A call without a suffix counts as 0 and therefore steps to -1.
TEST(NextSsid, StepsWithinSixteen) {
    struct step_case { const char* from; const char* to; };
    const step_case cases[] = {
        {"DB0XYZ-8", "DB0XYZ-9"},
        {"DB0XYZ", "DB0XYZ-1"},
        {"DB0XYZ-15", "DB0XYZ-0"},
        {"DB0XYZ-0", "DB0XYZ-1"},
        {"K1A", "K1A-1"},
    };
    for (const step_case& c : cases) {
        SCOPED_TRACE(c.from);
        // The step rewrites the call in place, and "DB0XYZ-15" is nine characters, so with the
        // terminator it fills these ten bytes exactly.
        char call[10];
        std::snprintf(call, sizeof call, "%s", c.from);
        nextssid(call);
        EXPECT_STREQ(call, c.to);
    }
}

// A task holds a connection own > DB0NOD; the next one from the same call steps.
struct hold_case { const char* own; const char* stepped; const char* local; };
const hold_case hold_cases[] = {
    {"DB0XYZ-8", "DB0XYZ-9", "DB0XYZ-9"},
    {"DB0XYZ", "DB0XYZ-1", "DB0XYZ-1"},
    {"DB0XYZ-15", "DB0XYZ-0", "DB0XYZ"},      // SSID 0 is shown without it
};

const char* g_own;
char g_used[12];
char g_local[12];
int g_result;

// Runs as a task of its own. A nonzero g_result tells the waiting test that the link is up, and
// the loop then keeps the task alive so that its pair stays in use. The lower-case destination
// shows that the later check against "DB0NOD" ignores case.
void holder(char*) {
    if (makeconn(g_own, "db0nod")) {
        g_result = curtcb()->channel;
        while (!box.shutdown_req) wdelay(100);
    }
}

TEST_F(Makeconn, APairInUseStepsTheOwnSsid) {
    for (const hold_case& c : hold_cases) {
        SCOPED_TRACE(c.own);
        g_own = c.own;
        g_used[0] = g_local[0] = 0;
        g_result = 0;
        with_logind([](char*) {
            const int listener = l2::loop_listen("DB0NOD");
            newprocess(0, 0, holder, "holder");
            ASSERT_TRUE(wait_until([] { return g_result != 0; }, 2000));
            char own[10];
            std::snprintf(own, sizeof own, "%s", g_own);
            // The step happens in the caller's buffer, hence the copy of g_own. The connection
            // below is given the unstepped call again and has to find the free SSID by itself.
            EXPECT_EQ(incssid(own, "DB0NOD"), 1);
            std::snprintf(g_used, sizeof g_used, "%s", own);
            ASSERT_TRUE(makeconn(g_own, "DB0NOD"));
            tnc_owncall(curtcb()->channel, g_local);
            EXPECT_NE(l2::loop_accepted(listener), 0);
            EXPECT_NE(l2::loop_accepted(listener), 0) << "both links reached the node";
            tnc_disconnect(curtcb()->channel, 1);
        });
        EXPECT_STREQ(g_used, c.stepped);
        EXPECT_STREQ(g_local, c.local);
        EXPECT_NE(traced().find(std::string("incssid: ") + c.own + ">DB0NOD"), std::string::npos);
        // The next case then searches a trace that holds just its own run.
        std::filesystem::remove("trace/syslog_r.vmr");
    }
}

TEST_F(Makeconn, AnEndedPairIsTakenAgainWithoutAStep) {
    with_logind([](char*) {
        const int listener = l2::loop_listen("DB0NOD");
        ASSERT_TRUE(makeconn("DB0XYZ-8", "DB0NOD"));
        const int ch = curtcb()->channel;
        EXPECT_EQ(ch, 2) << "channel 1 is kept for incoming links";
        EXPECT_EQ(chans[ch].state, CH_OUTGOING);
        const int station = l2::loop_accepted(listener);
        l2::loop_disconnect(station);
        // The daemon sees the link gone and takes the channel from the task.
        EXPECT_TRUE(wait_until([] { return curtcb()->channel == 0; }, 1000));
        EXPECT_EQ(chans[ch].state, CH_FREE);
        char own[10] = "DB0XYZ-8";
        // The result 1 means that a usable call is in the buffer, whether or not it had to be
        // stepped.
        EXPECT_EQ(incssid(own, "DB0NOD"), 1);
        EXPECT_STREQ(own, "DB0XYZ-8");
    });
}

TEST_F(Makeconn, RefusalsAreTracedAndLeaveNoChannel) {
    with_logind([](char*) {
        l2::loop_listen("DB0NOD");
        EXPECT_EQ(makeconn("DB0XYZ", "DB0NIX"), 0) << "no route to that call";
        EXPECT_EQ(curtcb()->channel, 0);
        ASSERT_EQ(makeconn("DB0XYZ", "DB0NOD"), 1);
        EXPECT_EQ(makeconn("DB0XYZ", "DB0NOD"), 0) << "the task owns a channel already";
        // The disconnect also clears the channel in the task's control block at once, without a
        // wait.
        tnc_disconnect(curtcb()->channel, 1);
        EXPECT_EQ(curtcb()->channel, 0);
        for (int ch = 1; ch <= MAXCHAN; ++ch) EXPECT_EQ(chans[ch].state, CH_FREE) << ch;
    });
    const std::string t = traced();
    EXPECT_NE(t.find("makeconn: fail DB0NIX"), std::string::npos);
    EXPECT_NE(t.find("makeconn: ok DB0NOD"), std::string::npos);
    // The busy refusal goes to the system log, while the route failure and the success are found
    // in the trace.
    EXPECT_NE(file("trace/syslog.vmr").find("makeconn: port busy"), std::string::npos);
}

// The holders all start from the same plain call, so each success has to settle on a different
// SSID until the sixteen are taken.
TEST_F(Makeconn, AllSixteenSsidsInUseGiveUp) {
    static int holders;
    with_logind([](char*) {
        l2::loop_listen("DB0NOD");
        holders = 0;
        for (int i = 0; i < 16; ++i)
            newprocess(0, 0, [](char*) {
                if (makeconn("DB0XYZ", "DB0NOD")) {
                    ++holders;
                    while (!box.shutdown_req) wdelay(100);
                }
            }, "holder");
        ASSERT_TRUE(wait_until([] { return holders == 16; }, 5000));
        // Starting at -3 makes the search pass 15 and go on from 0 before it may give up with 0.
        char own[10] = "DB0XYZ-3";
        EXPECT_EQ(incssid(own, "DB0NOD"), 0);
        // This task owns no channel, so the refusal is not the busy one.
        EXPECT_EQ(makeconn("DB0XYZ", "DB0NOD"), 0);
    });
}

} // namespace
} // namespace vm::test
