// The login daemon over the loopback port: incoming links become channels and
// user tasks, links that end take their tasks with them, busy channels leave
// connections waiting, and shutdown ends every link.
#include "link/test_link_fixture.h"

#include "kernel/box.h"
#include "kernel/memory.h"

namespace vm::test {
namespace {

using Logind = LinkTest;

// Stations connect over the loopback port while the login daemon runs, and the tests compare three
// views: the station's link status, the channel table and the recorded session starts. Whatever
// needs a live link is checked inside the script, because with_logind requests shutdown as soon as
// the script returns. The session records outlive the run and can be checked after it. The result
// is an int so that it can be summed over many stations.
int connected(int station) { return l2::loop_status(station) == l2::LOOP_CONNECTED; }

TEST_F(Logind, SameCallTwiceGetsTwoChannelsAndTwoTasks) {
    with_logind([](char*) {
        const int a = l2::loop_connect("DL1ABC", "DB0XYZ", nullptr);
        // The SSID is dropped from the caller's call but kept in the called one, so both links
        // belong to DL1ABC while the second session still sees DB0XYZ-7.
        const int b = l2::loop_connect("DL1ABC-2", "DB0XYZ-7", "DB0AA,DB0BB");
        wait_until([] { return sessions().size() == 2; }, 2000);
        EXPECT_TRUE(connected(a));
        EXPECT_TRUE(connected(b));
    });
    ASSERT_EQ(sessions().size(), 2u);
    const started_session& first = sessions()[0];
    const started_session& second = sessions()[1];
    EXPECT_NE(first.channel, second.channel);
    EXPECT_NE(first.tid, second.tid);
    EXPECT_EQ(first.channel, 1);
    EXPECT_EQ(first.call, "DL1ABC");
    EXPECT_EQ(first.taskname, "DL1ABC");
    EXPECT_EQ(first.uplink, "");
    EXPECT_EQ(first.calledcall, "DB0XYZ");
    EXPECT_EQ(first.peerhost, "") << "a radio link has no remote address";
    // Over digipeaters: the one nearest the box is the "via", the first the downlink.
    EXPECT_EQ(second.call, "DL1ABC");
    EXPECT_EQ(second.uplink, "DB0BB");
    EXPECT_EQ(second.downlink, "DB0AA");
    EXPECT_EQ(second.calledcall, "DB0XYZ-7");
    EXPECT_NE(traced().find("init_tnc: L2 "), std::string::npos);
}

TEST_F(Logind, ConnectionsToOtherCallsAreNotTaken) {
    static int station;
    with_logind([](char*) {
        station = l2::loop_connect("DL1ABC", "DB0OTH", nullptr);
        wdelay(1000);
        // Checked before the script returns, while the daemon is still serving; DB0OTH is neither
        // of the two link calls set up by the fixture.
        EXPECT_EQ(l2::loop_status(station), l2::LOOP_WAITING);
    });
    EXPECT_TRUE(sessions().empty());
}

TEST_F(Logind, NoLinkIsTakenBeforeTheMailboxIsReady) {
    // Overrides the true set by the fixture. The service itself still opens, so the flag alone
    // holds the station back, and the same connection is taken once it is set.
    mailbox_ready = false;
    with_logind([](char*) {
        const int st = l2::loop_connect("DL1ABC", "DB0XYZ", nullptr);
        wdelay(2000);
        EXPECT_EQ(l2::loop_status(st), l2::LOOP_WAITING);
        EXPECT_TRUE(sessions().empty());
        mailbox_ready = true;
        EXPECT_TRUE(wait_until([] { return sessions().size() == 1; }, 1000));
        EXPECT_TRUE(connected(st));
    });
}

TEST_F(Logind, WithAllChannelsBusyTheNextConnectionWaitsForAFreeOne) {
    // One station more than there are channels; the last index is the one that has to wait.
    static int stations[MAXCHAN + 1];
    with_logind([](char*) {
        for (int i = 0; i <= MAXCHAN; ++i) {
            char call[10];
            std::snprintf(call, sizeof call, "DL%dAB", i);
            stations[i] = l2::loop_connect(call, "DB0XYZ", nullptr);
        }
        wait_until([] { return sessions().size() == MAXCHAN; }, 20000);
        // Gives the daemon time to take one connection too many, which the count below would show.
        wdelay(1000);
        EXPECT_EQ(sessions().size(), std::size_t(MAXCHAN));
        int up = 0;
        for (int i = 0; i < MAXCHAN; ++i) up += connected(stations[i]);
        EXPECT_EQ(up, MAXCHAN);
        EXPECT_EQ(l2::loop_status(stations[MAXCHAN]), l2::LOOP_WAITING) << "left waiting, not lost";
        l2::loop_disconnect(stations[5]);
        EXPECT_TRUE(wait_until([] { return connected(stations[MAXCHAN]); }, 2000));
    });
    ASSERT_EQ(sessions().size(), std::size_t(MAXCHAN + 1));
    // Records stay in the list after a session ends, so the late station is the last entry. Index
    // 5 stands for the same station in both arrays only because the sessions start in the order of
    // the connects.
    EXPECT_EQ(sessions().back().channel, sessions()[5].channel) << "the freed channel";
}

int freeblocks() {
    // Counts the slots for which memblock_at finds no block.
    int n = 0;
    memblock_info info;
    for (int i = 0; i < MAXBLOCKS; ++i) n += !memblock_at(i, info);
    return n;
}

TEST_F(Logind, WithoutMemoryBlocksForATaskTheConnectionWaits) {
    with_logind([](char*) {
        // Filling stops with three free blocks, which is too few for a new task. Freeing one makes
        // four, and the waiting connection is then taken without a new connect.
        std::vector<void*> fill;
        while (freeblocks() > 3) fill.push_back(t_malloc(16, "fill"));
        const int st = l2::loop_connect("DL1ABC", "DB0XYZ", nullptr);
        wdelay(1000);
        EXPECT_EQ(l2::loop_status(st), l2::LOOP_WAITING);
        EXPECT_TRUE(sessions().empty());
        t_free(fill.back());
        fill.pop_back();
        EXPECT_TRUE(wait_until([] { return sessions().size() == 1; }, 1000));
        EXPECT_TRUE(connected(st));
        // The remaining blocks are given back before the script returns and the shutdown starts.
        for (void* p : fill) t_free(p);
    });
}

// A session in the middle of a long output when its link breaks.
struct death_clock {
    // Runs when the session's stack is unwound, also if the task is ended from outside. The time
    // is kept in a static, since the object is gone by the time the test reads it.
    ~death_clock() { at() = platform::mono_ms(); }
    static std::uint64_t& at() { static std::uint64_t t; return t; }
};

TEST_F(Logind, ALinkBreakingMidCommandEndsItsTaskAndFreesTheChannel) {
    static bool finished;
    static std::uint64_t broke;
    finished = false;
    death_clock::at() = 0;
    session_body() = [] {
        death_clock clock;
        // At 50 ms or more a line the listing would take over 5000 seconds, so within this test
        // the task can end only through the broken link.
        for (int i = 0; i < 100000; ++i) {
            putf("line %d of a long listing\n", i);
            wdelay(50);
        }
        finished = true;
    };
    with_logind([](char*) {
        const int st = l2::loop_connect("DL1ABC", "DB0XYZ", nullptr);
        ASSERT_TRUE(wait_until([] { return sessions().size() == 1; }, 2000));
        wdelay(1000);
        EXPECT_NE(received(st).find("line 3 of a long listing"), std::string::npos);
        const int tid = sessions()[0].tid;
        // Taken before the disconnect, so the measured time covers the whole reaction of the box.
        broke = platform::mono_ms();
        l2::loop_disconnect(st);
        EXPECT_TRUE(wait_until([tid] { return tcbof(tid) == nullptr; }, 1000));
        EXPECT_EQ(chans[sessions()[0].channel].state, CH_FREE);
        EXPECT_EQ(chans[sessions()[0].channel].handle, 0);
    });
    EXPECT_FALSE(finished);
    // Stops the test here if no time was recorded, because 0 minus the start time would wrap to a
    // huge unsigned number below.
    ASSERT_NE(death_clock::at(), 0u) << "the task's stack was unwound";
    // One walk of the daemon (66 ms, two ticks of 55 ms) and the scheduler's step.
    EXPECT_LE(death_clock::at() - broke, 2u * 110u);
}

TEST_F(Logind, AKilledUserTaskTakesItsLinkDownAndTheChannelIsFreed) {
    static int station;
    with_logind([](char*) {
        station = l2::loop_connect("DL1ABC", "DB0XYZ", nullptr);
        ASSERT_TRUE(wait_until([] { return sessions().size() == 1; }, 2000));
        const int ch = sessions()[0].channel;
        // No wait follows: the link must be down and the channel free by the time killtask
        // returns, not at some later walk of the daemon.
        killtask(sessions()[0].tid, 1);
        EXPECT_EQ(l2::loop_status(station), l2::LOOP_GONE);
        EXPECT_EQ(chans[ch].state, CH_FREE);
        EXPECT_EQ(chans[ch].handle, 0);
        wdelay(500);
        // The channel serves the next station.
        const int next = l2::loop_connect("DL2ABC", "DB0XYZ", nullptr);
        EXPECT_TRUE(wait_until([] { return sessions().size() == 2; }, 1000));
        EXPECT_TRUE(connected(next));
    });
    ASSERT_EQ(sessions().size(), 2u);
    EXPECT_EQ(sessions()[1].channel, sessions()[0].channel);
}

TEST_F(Logind, ShutdownTellsEndsEveryLinkAndStopsTheBox) {
    static int a, b;
    // The script leaves both links up, so only the shutdown requested after it can end them. The
    // word test in the log line is the reason given with that request.
    with_logind([](char*) {
        a = l2::loop_connect("DL1ABC", "DB0XYZ", nullptr);
        b = l2::loop_connect("DL2ABC", "DB0XYZ", nullptr);
        ASSERT_TRUE(wait_until([] { return sessions().size() == 2; }, 2000));
    });
    EXPECT_TRUE(box.stop);
    EXPECT_EQ(l2::loop_status(a), l2::LOOP_GONE);
    EXPECT_EQ(l2::loop_status(b), l2::LOOP_GONE);
    EXPECT_NE(file("trace/syslog.vmr").find("logind: stop V1.07b3 DOS (test)"), std::string::npos);
    for (int ch = 1; ch <= MAXCHAN; ++ch) EXPECT_EQ(chans[ch].state, CH_FREE) << ch;
}

TEST_F(Logind, ASessionEndingNormallyDisconnectsAndWaits) {
    static int station;
    // The body returns at once, which ends the session without any disconnect by the station.
    session_body() = [] { putf("73!\n"); };
    with_logind([](char*) {
        station = l2::loop_connect("DL1ABC", "DB0XYZ", nullptr);
        ASSERT_TRUE(wait_until([] { return sessions().size() == 1; }, 2000));
        EXPECT_TRUE(wait_until([] { return l2::loop_status(station) == l2::LOOP_GONE; }, 1000));
        // The text is still delivered although the link is already gone, so the output went out
        // before the disconnect.
        EXPECT_EQ(received(station), "73!\r");
        EXPECT_EQ(chans[sessions()[0].channel].state, CH_FREE);
    });
}

TEST_F(Logind, VersionTextNamesTheService) {
    with_logind([](char*) {
        // Compared as strings, since comparing the bare pointers would compare addresses. The two
        // texts differ only in the final LF.
        EXPECT_EQ(std::string(tnc_version()), std::string("L2 V") + l2::version() + " digi\n");
        EXPECT_EQ(std::string(cmdhooks.l2text()), std::string("L2 V") + l2::version() + " digi");
    });
    // The fixture calls this again when the test ends, so it has to bear a second call.
    tnc_exit();
    EXPECT_EQ(std::string(tnc_version()), "-\n") << "after the exit handler";
}

} // namespace
} // namespace vm::test
