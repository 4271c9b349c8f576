// The watchdog: arming, the countdown driven tick by tick, the max-tics
// record, the report and exit of a stuck scheduler, and the timer thread.
#include "kernel_fixture.h"

#include "commands/session.h"
#include "config/params.h"
#include "kernel/cpuload.h"
#include "kernel/trace.h"
#include "kernel/watchdog.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace vm::test {
namespace {

class Watchdog : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        saved_par_ = par;
        watchdog_reset();
        cpuload_reset();
    }
    void TearDown() override {
        watchdog(0);
        watchdog_reset();
        cpuload_reset();
        par = saved_par_;
        KernelTest::TearDown();
    }
    static void ticks_(int n) {
        for (int k = 0; k < n; ++k) watchdog_tick();
    }

private:
    params_t saved_par_;
};

TEST_F(Watchdog, ModesArmTheCountdown) {
    watchdog(2);
    EXPECT_EQ(watchdog_countdown(), WD_LONG);
    ticks_(10);
    EXPECT_EQ(watchdog_countdown(), WD_LONG - 10);
    watchdog(1);
    EXPECT_EQ(watchdog_countdown(), WD_SHORT);
    EXPECT_FALSE(watchdog_running());   // virtual clock: ticks come from the test
}

TEST_F(Watchdog, InstallPointsTheKernelHookHere) {
    watchdog_install();
    ASSERT_NE(hooks.watchdog, nullptr);
    watchdog_arm_ticks(7);
    hooks.watchdog(1);
    EXPECT_EQ(watchdog_countdown(), WD_SHORT);
}

// Bit value 2 clear: the countdown runs out, nothing happens, and it wraps.
TEST_F(Watchdog, RunOutWithoutRestartBitWraps) {
    par.watchdog = 5;
    watchdog_arm_ticks(2);
    ticks_(2);
    EXPECT_EQ(watchdog_countdown(), 0);
    ticks_(1);
    EXPECT_EQ(watchdog_countdown(), 65535);
}

TEST_F(Watchdog, TicksSampleTheActivityCharacter) {
    showactivity(0, 'D');
    ticks_(LOADTICKS / 2);
    showactivity(0, 'R');
    ticks_(LOADTICKS / 2);
    const loadsample_t s = cpuload_sample(0);
    EXPECT_EQ(s.idle, 50);
    EXPECT_EQ(s.running, 50);
}

// ---- max tics -------------------------------------------------------------------
int g_before_rearm;
void long_runner(char*) {
    setinputline("LIST ALL");
    watchdog(1);
    for (int k = 0; k < 120; ++k) watchdog_tick();   // 120 ticks without yielding
    g_before_rearm = int(wd_maxtics());
    watchdog(1);                                      // the Console task's next pass
    setinputline("QUIT");
    for (int k = 0; k < 30; ++k) watchdog_tick();    // a shorter stretch changes nothing
}

TEST_F(Watchdog, MaxTicsRemembersTheLongestStretchAndItsLine) {
    ticks_(500);                      // outside any task: not counted
    EXPECT_EQ(wd_maxtics(), 0u);
    run(long_runner);
    EXPECT_EQ(g_before_rearm, 120);
    EXPECT_EQ(wd_maxtics(), 120u);
    EXPECT_EQ(std::string(wd_maxline()), "LIST ALL");
    output().clear();
    status_cpu();
    EXPECT_NE(output().find("Max. tics: 120 at \"LIST ALL\"\n"), std::string::npos);
}

// ---- a stuck scheduler ----------------------------------------------------------
void stuck_task(char*) {
    setfuncname("mbread");
    setinputline("R ALL 12");
    session_t* s = cursession();
    strcpy(s->board, "ALL");
    s->job = J_READ;
    trace(2, "mbread", "disk slow");
    watchdog_arm_ticks(3);
    for (int k = 0; k < 1000; ++k) watchdog_tick();   // never yields; a live watchdog ends it
}

TEST_F(Watchdog, StuckSchedulerReportsAndExits) {
    par.watchdog = 6;
    EXPECT_EXIT(run(stuck_task, TF_SESSION), testing::ExitedWithCode(EXIT_WATCHDOG), "");
    const std::string log = file("trace/syslog.vmr");
    EXPECT_TRUE(testing::internal::RE::PartialMatch(
        log, "#W watchdog state=. tid=0 tjob=-?[0-9]+ maxs=-?[0-9]+\r\n"))
        << log;
    EXPECT_NE(log.find(": #W mbread: disk slow\r\n"), std::string::npos) << log;
    EXPECT_TRUE(testing::internal::RE::PartialMatch(
        log, ": #W Test: stk=-?[0-9]+ ev=[0-9]+ dly=[0-9]+ \"R ALL 12\" mbread\r\n"))
        << log;
    EXPECT_NE(log.find(": #W board=ALL userjob=14\r\n"), std::string::npos) << log;
}

void stuck_quietly(char*) {
    watchdog_arm_ticks(2);
    for (int k = 0; k < 1000; ++k) watchdog_tick();
}

TEST_F(Watchdog, RestartWithoutReportBit) {
    par.watchdog = 2;
    EXPECT_EXIT(run(stuck_quietly), testing::ExitedWithCode(EXIT_WATCHDOG), "");
    EXPECT_EQ(file("trace/syslog.vmr").find("#W"), std::string::npos);
}

// ---- the timer thread -------------------------------------------------------------
TEST_F(Watchdog, ThreadStartsAndStops) {
    platform::set_virtual_clock(false);
    watchdog(1);
    EXPECT_TRUE(watchdog_running());
    watchdog(2);                      // re-arming keeps the one thread
    EXPECT_TRUE(watchdog_running());
    watchdog(0);
    EXPECT_FALSE(watchdog_running());
    watchdog(1);
    EXPECT_TRUE(watchdog_running());
    watchdog(0);
    EXPECT_FALSE(watchdog_running());
}

// The real thread ends a process whose main thread never comes back. The
// thread is started in the child, so the fork happens without it.
TEST_F(Watchdog, ThreadEndsAStuckProcess) {
    par.watchdog = 6;
    EXPECT_EXIT(
        {
            platform::set_virtual_clock(false);
            watchdog(1);
            watchdog_arm_ticks(2);
            // Stuck; the guard only keeps a broken watchdog from hanging the run.
            const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (std::chrono::steady_clock::now() < guard) std::this_thread::yield();
        },
        testing::ExitedWithCode(EXIT_WATCHDOG), "");
    EXPECT_NE(file("trace/syslog.vmr").find("#W watchdog state="), std::string::npos);
}

} // namespace
} // namespace vm::test
