// systime.cpp — the system time: the computer clock plus a correction that
// keeps the box's time from ever running backwards.
//
// A clock set back makes the correction the size of the step; from then on the
// box's time runs at half speed (one second per two seconds of the clock) until
// the correction is used up, so times stay in order and still advance.
#include "kernel/systime.h"

#include "platform/clock.h"

#include <mutex>

namespace vm {

namespace {

struct clock_state {
    bool started = false;
    std::uint64_t mono = 0;      // monotonic clock at the previous call
    std::int64_t last = 0;       // clock value of the previous call
    std::int64_t corr = 0;       // seconds added to the clock
    std::int64_t corrtime = 0;   // clock value at the last change of corr
};

std::mutex clock_lock;           // the watchdog thread logs with timestamps too
clock_state clk;

// The monotonic clock never runs back, so a step back of it means a new
// (virtual) clock was started, and so does a virtual wall clock that moved
// while no time passed: a fresh start, not a set-back.
bool new_clock(std::int64_t now, std::uint64_t mono) {
    if (!clk.started) return false;
    if (mono < clk.mono) return true;
    return platform::virtual_clock() && mono == clk.mono && now != clk.last;
}

std::int64_t corrected(std::int64_t now, std::uint64_t mono) {
    if (new_clock(now, mono)) clk = clock_state{};
    clk.mono = mono;
    if (!clk.started) {
        clk.started = true;
        clk.last = now;
        clk.corrtime = now;
    }
    // A second set-back adds to what is left of the first, and a jump forward
    // ends the correction only where that cannot undercut the last result.
    if (now < clk.last) {                       // set back
        clk.corr += clk.last - now;
        clk.corrtime = now;
    }
    if (now > clk.last + 1) {                   // jumped forward by more than a second
        if (now - clk.last < clk.corr) clk.corr -= now - clk.last;
        else clk.corr = 0;
        clk.corrtime = now;
    }
    if (clk.corr > 0 && now > clk.corrtime + 1) {
        clk.corr--;
        clk.corrtime = now;
    }
    clk.last = now;
    return now + clk.corr;
}

} // namespace

std::int32_t systime() {
    std::lock_guard<std::mutex> hold(clock_lock);
    const std::uint64_t mono = platform::mono_ms();
    const std::int64_t now = platform::wall_seconds();
    return std::int32_t(corrected(now, mono));
}

std::int32_t utctime() { return systime(); }

void systime_reset() {
    std::lock_guard<std::mutex> hold(clock_lock);
    clk = clock_state{};
}

} // namespace vm
