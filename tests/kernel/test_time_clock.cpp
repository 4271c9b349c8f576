// The system time against a computer clock that is set back and forward.
#include "test_time_fixture.h"

#include <vector>

namespace vm::test {
namespace {

using SystemClock = TimeTest;

TEST_F(SystemClock, FollowsTheClock) {
    const std::int32_t t0 = systime();
    EXPECT_EQ(t0, std::int32_t(JULY));
    seconds(5);
    EXPECT_EQ(systime(), t0 + 5);
    EXPECT_EQ(utctime(), t0 + 5);
}

// Set back by 60 s: the time holds, then advances one second per two seconds
// of the clock and meets the clock again after about 120 s.
TEST_F(SystemClock, SetBackSixtySecondsRunsAtHalfSpeed) {
    const std::int32_t t0 = systime();
    platform::set_wall_offset(-60);
    std::vector<std::int32_t> seen;
    for (int s = 0; s < 130; ++s) {
        seconds(1);
        seen.push_back(systime());
    }
    std::int32_t prev = t0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_GE(seen[i], prev);
        ASSERT_LE(seen[i] - prev, 1);
        prev = seen[i];
    }
    EXPECT_EQ(seen[0], t0);                 // the clock reads t0 - 59 now
    EXPECT_EQ(seen[59], t0 + 30);           // half speed
    const std::int32_t clock = std::int32_t(platform::wall_seconds());
    EXPECT_EQ(seen.back(), clock);          // caught up
    seconds(1);
    EXPECT_EQ(systime(), clock + 1);        // and runs with the clock again
}

TEST_F(SystemClock, NeverBackwardsWhenCalledOften) {
    std::int32_t prev = systime();
    platform::set_wall_offset(-60);
    for (int ms = 0; ms < 200000; ms += 250) {
        platform::advance_ms(250);
        const std::int32_t t = systime();
        ASSERT_GE(t, prev) << "after " << ms << " ms";
        prev = t;
    }
}

// A second set-back while the first is not used up adds to it.
TEST_F(SystemClock, SecondSetBackAddsUp) {
    const std::int32_t t0 = systime();
    platform::set_wall_offset(-60);
    seconds(1);
    EXPECT_EQ(systime(), t0);
    for (int s = 0; s < 20; ++s) {
        seconds(1);
        systime();
    }
    const std::int32_t before = systime();
    platform::set_wall_offset(-120);
    seconds(1);
    const std::int32_t after = systime();
    EXPECT_GE(after, before);
    EXPECT_LE(after - before, 1);
}

struct forward_case {
    int jump;          // clock set forward by this many seconds during a correction
    int expect_delta;  // change of the system time
};

// The correction is 59 s (the set-back less the second that passed): a jump
// it covers is swallowed, a larger one ends it and the time follows the clock.
const forward_case forward_cases[] = {
    {2, 0}, {30, 0}, {58, 0}, {59, 0}, {60, 1}, {100, 41},
};

TEST_F(SystemClock, ForwardJumpUsesUpTheCorrectionFirst) {
    for (const auto& c : forward_cases) {
        SCOPED_TRACE(c.jump);
        at(JULY);
        const std::int32_t t0 = systime();
        platform::set_wall_offset(-60);
        seconds(1);
        ASSERT_EQ(systime(), t0);
        platform::set_wall_offset(-60 + c.jump);
        platform::advance_ms(1);   // the clock is set while time passes
        const std::int32_t t = systime();
        EXPECT_GE(t, t0);
        EXPECT_EQ(t - t0, c.expect_delta);
    }
}

// Starting another virtual clock earlier is a new clock, not a set-back.
TEST_F(SystemClock, NewVirtualClockStartsAfresh) {
    seconds(3600);
    systime();
    platform::set_virtual_clock(true, WINTER);
    EXPECT_EQ(systime(), std::int32_t(WINTER));
}

} // namespace
} // namespace vm::test
