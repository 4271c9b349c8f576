// watchdog.h — the software watchdog and the timer work behind it.
//
// A helper thread stands in for the timer interrupt: every 55 ms it counts the
// tick into the load statistics (kernel/cpuload.h) and counts the watchdog
// down. The "Console" task re-arms the watchdog on every idle pass, so the
// countdown only runs out when no task got to run for 5 minutes; then, with
// WATCHDOG bit value 2, the box writes the "#W" report (bit value 4) to the
// system log and ends with EXIT_WATCHDOG for its supervisor to restart it.
//
// The thread touches only atomics of its own and reads the kernel's activity
// character and current task number; only the report, written when the
// scheduler is stuck and the process ends anyway, reads the stuck task's block.
//
// With the virtual clock (tests) the thread is never started; a test calls
// watchdog_tick() in its place.
#pragma once

#include <cstdint>

namespace vm {

constexpr int EXIT_WATCHDOG = 3;           // the scheduler was stuck
constexpr std::uint16_t WD_SHORT = 5460;   // ticks of mode 1: 5 minutes
constexpr std::uint16_t WD_LONG = 32760;   // ticks of mode 2: 30 minutes

// 0: stop the timer thread; 1: arm for 5 minutes; 2: arm for 30 minutes
// (around long operations that block the scheduler). A non-zero mode starts
// the thread when it is not running (not with the virtual clock); the first
// one registers its stop at exit.
void watchdog(int mode);

// Points the kernel's arming hook (scheduler start, "Console" task) here.
void watchdog_install();

// One timer tick: load sample, countdown, max tics. A tick that arrives while
// the previous one is still being handled is skipped.
void watchdog_tick();

bool watchdog_running();                   // the timer thread runs
std::uint16_t watchdog_countdown();
void watchdog_arm_ticks(std::uint16_t ticks); // tests: a short countdown

// The longest stretch a task ran without the watchdog being re-armed: ticks
// used of the 5-minute countdown, and the input line of that task.
unsigned wd_maxtics();
const char* wd_maxline();
void watchdog_reset();                     // tests: countdown and max tics

// The "#W" report lines, written with syslog at level 2.
void wdreport(const char* reason);

} // namespace vm
