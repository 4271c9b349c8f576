// clock.h — the box's time sources over POSIX: a monotonic millisecond clock
// (the scheduler's ticks) and the wall clock (UTC seconds).
//
// In virtual mode (tests) both stand still until advanced; the scheduler then
// jumps to the next due sleeper instead of waiting, so a 600 s timeout is
// tested in milliseconds.
#pragma once

#include <cstdint>

namespace vm::platform {

std::uint64_t mono_ms();
std::int64_t wall_seconds();           // UTC seconds of the (possibly virtual) clock

void set_virtual_clock(bool on, std::int64_t wall_start = 1767225600); // 2026-01-01
bool virtual_clock();
void advance_ms(std::uint64_t ms);     // virtual mode only
void set_wall_offset(std::int64_t seconds); // tests: the wall clock jumps (set back)

} // namespace vm::platform
