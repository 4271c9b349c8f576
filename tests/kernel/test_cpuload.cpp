// The load rings: counting by activity character, one sample per 100 ticks,
// eight samples newest first, and the STATUS CPU table.
#include "kernel_fixture.h"

#include "kernel/cpuload.h"
#include "kernel/watchdog.h"

#include <string>

namespace vm::test {
namespace {

// Feeds activity characters into the load ring one tick at a time and checks what cpuload_sample,
// cpuload and the status_cpu table make of them. The ring and the watchdog figures outlive a
// single test, so both are reset before and after each one. The tests count in whole samples: a
// partial sample left behind would shift the boundaries of those that follow.
class CpuLoad : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        cpuload_reset();
        watchdog_reset();
        // Number 359 alone has a text; any other message number would put a "?" into the output
        // and fail the exact comparison in StatusTable.
        hooks.msg = [](int n) -> const char* { return n == 359 ? "CPU load:\n" : "?"; };
    }
    void TearDown() override {
        cpuload_reset();
        watchdog_reset();
        KernelTest::TearDown();
    }
    // One sample: r running, s screen, i idle ticks, the rest other characters.
    static void sample(int r, int s, int i, char run = 'R', char scr = 'M', char idle = 'I') {
        // n runs on through the loops, so r + s + i must not exceed LOADTICKS, or the surplus
        // spills into the next sample. sample(10, 5, 0) is padded with 85 blanks.
        int n = 0;
        for (; n < r; ++n) cpuload_count(run);
        for (int k = 0; k < s; ++k, ++n) cpuload_count(scr);
        for (int k = 0; k < i; ++k, ++n) cpuload_count(idle);
        for (; n < LOADTICKS; ++n) cpuload_count(' ');
    }
};

struct kind_case {
    char c;
    int running, screen, idle;
};

const kind_case kind_cases[] = {
    {'N', 100, 0, 0}, {'R', 100, 0, 0}, {'M', 0, 100, 0}, {'U', 0, 100, 0},
    {'D', 0, 0, 100}, {'I', 0, 0, 100}, {' ', 0, 0, 0}, {'r', 0, 0, 0}, {'X', 0, 0, 0},
};

TEST_F(CpuLoad, ActivityCharactersCountByKind) {
    for (const auto& c : kind_cases) {
        SCOPED_TRACE(c.c);
        // No reset is needed between kinds: LOADTICKS characters close one sample, so age 0 holds
        // this kind alone.
        for (int n = 0; n < LOADTICKS; ++n) cpuload_count(c.c);
        const loadsample_t s = cpuload_sample(0);
        EXPECT_EQ(s.running, c.running);
        EXPECT_EQ(s.screen, c.screen);
        EXPECT_EQ(s.idle, c.idle);
    }
}

TEST_F(CpuLoad, SampleCompletesAtTheHundredthTick) {
    for (int n = 0; n < LOADTICKS - 1; ++n) cpuload_count('R');
    EXPECT_EQ(cpuload_sample(0).running, 0);
    cpuload_count('I');
    EXPECT_EQ(cpuload_sample(0).running, 99);
    EXPECT_EQ(cpuload_sample(0).idle, 1);
    cpuload_count('R');                      // starts the next sample from zero
    EXPECT_EQ(cpuload_sample(0).running, 99);
}

TEST_F(CpuLoad, RingKeepsTheLastEightNewestFirst) {
    for (int k = 1; k <= 10; ++k) sample(k, 0, 100 - k);   // samples 1..10
    for (int age = 0; age < LOADSAMPLES; ++age) {
        SCOPED_TRACE(age);
        EXPECT_EQ(cpuload_sample(age).running, 10 - age);
    }
    EXPECT_EQ(cpuload_sample(LOADSAMPLES).running, 10);     // ages wrap round
}

TEST_F(CpuLoad, LoadIsRunningPlusScreenAveraged) {
    EXPECT_EQ(cpuload(), 0);
    sample(40, 20, 40);
    EXPECT_EQ(cpuload(), 60 / 8);                          // seven samples still empty
    // With the first sample these seven fill the ring exactly, so the 60 still counts; one more
    // would push it out. 305 / 8 drops the fraction and gives 38.
    for (int k = 0; k < 7; ++k) sample(10 * k, 5, 0);
    // 60 + (0+10+...+60) + 7*5 = 60 + 210 + 35 = 305
    EXPECT_EQ(cpuload(), 305 / 8);
}

TEST_F(CpuLoad, StatusTable) {
    const int run[8] = {1, 2, 3, 4, 5, 6, 7, 100};         // oldest .. newest
    for (int k = 0; k < 8; ++k) sample(run[k] == 100 ? 100 : run[k], run[k] == 100 ? 0 : 10,
                                       run[k] == 100 ? 0 : 50);
    status_cpu();
    EXPECT_EQ(output(),
              "CPU load:\n"
              "Sample:  now -5s -10s ...\n"
              "Running: 100   7   6   5   4   3   2   1 %\n"
              "Screen:    0  10  10  10  10  10  10  10 %\n"
              "Idle:      0  50  50  50  50  50  50  50 %\n"
              "Max. tics: 0 at \"\"\n");
}

TEST_F(CpuLoad, StatusWithoutOutputHookGoesToStdout) {
    hooks.output = nullptr;
    hooks.msg = nullptr;
    testing::internal::CaptureStdout();
    status_cpu();
    const std::string text = testing::internal::GetCapturedStdout();
    // rfind from position 0 can match only at the start, so this is a prefix test: without a msg
    // hook no heading comes before the table.
    EXPECT_EQ(text.rfind("Sample:  now -5s -10s ...\n", 0), 0u);
    EXPECT_NE(text.find("Max. tics: 0 at \"\"\n"), std::string::npos);
}

} // namespace
} // namespace vm::test
