// console_task.cpp — the "Console" task: shows the trace lines from the ring
// in its window, keeps the watchdog armed while the scheduler runs, shows the
// clock in the window frame and, once the box stops, kills the tasks left.
//
// The window belongs to the console desktop; until it is there the hooks are
// null and the ring is only drained.
#include "kernel/trace.h"

#include "kernel/box.h"
#include "kernel/hooks.h"
#include "kernel/systime.h"
#include "kernel/task.h"

namespace vm {

console_hooks_t console_hooks;

namespace {

// Hands everything the ring holds to the window; 0 when it was empty.
int drain_ring() {
    char buf[TRACERING];
    unsigned n = 0;
    for (int c; n < sizeof buf && (c = tracering_get()) >= 0;) buf[n++] = char(c);
    if (n && console_hooks.window) console_hooks.window(buf, n);
    return n > 0;
}

void show_clock(std::int32_t& shown) {
    std::int32_t now = utctime();
    if (now == shown) return;
    shown = now;
    if (console_hooks.clock) console_hooks.clock(datestr(now, 4));
}

void kill_remaining() {
    for (int tid = MAXTASKS - 1; tid >= 1; tid--)
        if (tid != tasknum() && tcbof(tid)) killtask(tid, 0);
}

} // namespace

void console_task(char*) {
    setfuncname("console");
    int countdown = 0;
    std::int32_t shown = 0;
    while (!box.stop) {
        if (drain_ring()) {
            countdown = 2;
            continue;
        }
        if (countdown > 0) {
            countdown--;
            wdelay(22);
        } else {
            wdelay(251);
        }
        if (hooks.watchdog) hooks.watchdog(1);
        show_clock(shown);
    }
    kill_remaining();
}

} // namespace vm
