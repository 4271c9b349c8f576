#include "platform/clock.h"

#include <ctime>

namespace vm::platform {

namespace {
bool virtual_on = false;
std::uint64_t virtual_ms = 0;
std::int64_t virtual_wall_start = 0;
std::int64_t wall_offset = 0;

std::uint64_t real_mono_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1000u + std::uint64_t(ts.tv_nsec) / 1000000u;
}
} // namespace

std::uint64_t mono_ms() { return virtual_on ? virtual_ms : real_mono_ms(); }

std::int64_t wall_seconds() {
    if (virtual_on)
        return virtual_wall_start + std::int64_t(virtual_ms / 1000) + wall_offset;
    return std::int64_t(::time(nullptr)) + wall_offset;
}

void set_virtual_clock(bool on, std::int64_t wall_start) {
    virtual_on = on;
    // Start well away from 0 so that the 16-bit tick counter is not at a
    // special value, and on a tick boundary.
    virtual_ms = 55 * 1000;
    virtual_wall_start = wall_start - 55;
    wall_offset = 0;
}

bool virtual_clock() { return virtual_on; }

void advance_ms(std::uint64_t ms) {
    if (virtual_on) virtual_ms += ms;
}

void set_wall_offset(std::int64_t seconds) { wall_offset = seconds; }

} // namespace vm::platform
