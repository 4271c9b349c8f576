// mbstart_speed.cpp — the processor speed index: how many empty loops of 1199
// steps fit into one timer tick, and the processor line of VERSION.
#include "kernel/mbstart.h"

#include "kernel/task.h"
#include "platform/clock.h"

#include <chrono>
#include <cstdio>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace vm {

namespace {

constexpr int LOOPSTEPS = 1199;
// A measurement spins for about two ticks; it gives up when the tick counter
// does not move (a stopped or simulated clock) instead of holding the box.
constexpr auto MEASURE_LIMIT = std::chrono::milliseconds(300);

long index_ = 0;

void empty_loop() {
    volatile int i = 0;
    while (i < LOOPSTEPS) {
        const int next = i + 1;
        i = next;
    }
}

// Processor generation as the box names it: 0 = "8086" .. 7 = "80886".
int generation() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        const int family = int((a >> 8) & 0xF);
        if (family >= 3 && family <= 6) return family - 1;
        if (family > 6) return 7;
    }
    return 5;
#else
    return 7;
#endif
}

} // namespace

long speedindex() { return index_; }
void speedindex_reset() { index_ = 0; }

long speedindex_take(long count, int ticks_passed) {
    if (ticks_passed == 1 && count > index_) index_ = count;
    return index_;
}

void speedindex_measure() {
    setfuncname("speedindex");
    if (platform::virtual_clock()) return;
    const auto limit = std::chrono::steady_clock::now() + MEASURE_LIMIT;
    const std::uint16_t before = ticks();
    while (ticks() == before)
        if (std::chrono::steady_clock::now() > limit) return;
    const std::uint16_t first = ticks();
    long count = 0;
    while (ticks() == first) {
        empty_loop();
        ++count;
        if ((count & 63) == 0 && std::chrono::steady_clock::now() > limit) return;
    }
    speedindex_take(count, std::uint16_t(ticks() - first));
}

const char* cputext() {
    static const char* const names[] = {"8086", "80286", "80386", "80486", "80586", "80686", "80786", "80886"};
    static char text[48];
    if (!index_) return "CPU: ??";
    std::snprintf(text, sizeof text, "CPU: %s  Index: %ld", names[generation()], index_);
    return text;
}

} // namespace vm
