// The scheduler loop. Each round: create a requested task, or resume the task
// that has waited longest among those that are due; then screen work, keys,
// a pending t_exit, and, when nothing was done, sleep in poll() until the next
// sleeper is due or a watched descriptor is ready.
#include "kernel/box.h"
#include "kernel/hooks.h"
#include "kernel/iowait.h"
#include "kernel/memory.h"
#include "kernel/sema.h"
#include "kernel/task_private.h"
#include "kernel/trace.h"
#include "platform/clock.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace vm {

kernel_hooks hooks;

std::uint16_t ticks() { return std::uint16_t(platform::mono_ms() / 55); }

void request_redraw() { ++K.redraws; }

namespace {

bool is_due(const tcb* t, std::uint16_t now) {
    switch (t->state) {
    case EV_SLEEP: return std::int16_t(t->tickmark - now) <= 0;
    case EV_SLICE: return true;
    case EV_KEY: return t->keywr != t->keyrd;
    case EV_NONE: return true;
    default: return false;
    }
}

// Milliseconds until the first sleeper is due: 0 when a task can run now, -1
// when no task waits for time.
int idle_timeout() {
    const std::uint64_t ms = platform::mono_ms();
    const std::uint64_t tick64 = ms / 55;
    const std::uint16_t now = std::uint16_t(tick64);
    long best = -1;
    for (int i = 1; i <= K.nwait; ++i) {
        const tcb* t = K.slots[K.waitlist[i]];
        if (!t) continue;
        if (is_due(t, now)) return 0;
        if (t->state != EV_SLEEP) continue;
        const long dticks = std::int16_t(t->tickmark - now);
        const long wait = long((tick64 + std::uint64_t(dticks)) * 55 - ms);
        if (best < 0 || wait < best) best = wait;
    }
    return int(best);
}

// False when every slot is taken: the request stays pending, and the round
// counts as idle so that the box sleeps until a task can end.
bool run_creation() {
    for (int slot = 0; slot < MAXTASKS; ++slot)
        if (!K.slots[slot]) {
            create_task(slot);
            return true;
        }
    trace(2, "maintask", "tasks full");
    K.tasks_full = true;
    return false;
}

bool run_due_task() {
    const std::uint16_t now = ticks();
    for (int pos = K.nwait; pos >= 1; --pos) {
        const int tid = K.waitlist[pos];
        tcb* t = K.slots[tid];
        if (!t || !is_due(t, now)) continue;
        wait_remove_at(pos);
        if (t->state == EV_NONE) {
            trace(2, "maintask", "no event");
            return true;
        }
        resume(tid);
        return true;
    }
    return false;
}

// Calls a window's refresh callback with that task's block and window as
// current but no current task, so the callback cannot yield.
int refresh_window(int pos, int full, char mark) {
    tcb* t = K.slots[K.waitlist[pos]];
    showactivity(K.waitlist[pos], mark);
    K.curtcb = t;
    K.curwindow = t->window;
    const int ok = hooks.refresh(t->window, full);
    K.curtcb = nullptr;
    K.curwindow = nullptr;
    return ok;
}

void full_redraw(std::uint16_t now) {
    K.next_refresh = std::uint16_t(now + 5);
    K.redraws = 0;
    K.redraw_defer = 0;
    for (int pos = 0; pos <= K.nwait; ++pos) {
        tcb* t = K.slots[K.waitlist[pos]];
        if (!t || !t->window) continue;
        if (!refresh_window(pos, 1, 'U')) {
            ++K.redraws;
            K.redraw_defer = std::uint16_t(now + 8);
        }
    }
    if (hooks.screen_flush) hooks.screen_flush();
}

void update_windows(std::uint16_t now) {
    K.next_refresh = std::uint16_t(now + SCROLLDELAY);
    bool any = false;
    for (int pos = 0; pos <= K.nwait; ++pos) {
        tcb* t = K.slots[K.waitlist[pos]];
        if (!t || !t->window || !t->state) continue;
        if (!hooks.window_dirty || !hooks.window_dirty(t->window)) continue;
        if (hooks.clear_dirty) hooks.clear_dirty(t->window, 0);
        any = true;
        if (!refresh_window(pos, 0, 'M') && hooks.clear_dirty) hooks.clear_dirty(t->window, 1);
    }
    if (any && hooks.screen_flush) hooks.screen_flush();
}

void screen_work() {
    if (box.opt_novideo || !hooks.refresh) return;
    const std::uint16_t now = ticks();
    const bool popup = hooks.popup_open && hooks.popup_open();
    const bool defer_over = K.redraw_defer == 0 || std::int16_t(now - K.redraw_defer) >= 0;
    if (K.redraws && !popup && defer_over) full_redraw(now);
    else if (std::int16_t(now - K.next_refresh) > 0) update_windows(now);
}

void idle(bool did) {
    showactivity(0, 'D');
    if (!did && !box.stop) {
        int wait = (K.req.pending && !K.tasks_full) ? 0 : idle_timeout();
        if (K.killreq >= 0) wait = 0;
        io_poll(wait);
    } else if (io_watching()) {
        // Busy rounds still look at descriptors once a tick, so input is
        // never starved by tasks that keep running.
        const std::uint64_t ms = platform::mono_ms();
        if (ms - K.last_io_poll >= 55) io_poll(0);
    }
    showactivity(0, 'I');
}

void request_first(task_fn fn, const char* name, unsigned flags) {
    K.req = create_request{};
    K.req.pending = true;
    K.req.flags = flags;
    K.req.fn = fn;
    K.req.param = name ? strdup(name) : nullptr;
}

} // namespace

void resume(int tid) {
    tcb* t = K.slots[tid];
    showactivity(tid, 'R');
    enter_task(tid);
    t->tickmark = ticks();
    t->ctx->return_to = &K.sched;
    platform::fiber_switch(K.sched, t->ctx->fib);
    freenext();
}

void maintask_with(task_fn first, const char* name, unsigned flags) {
    K.cur = -1;
    K.curtcb = nullptr;
    K.running = true;
    platform::fiber_init_main(K.sched);
    sema_init();
    srand(unsigned(platform::wall_seconds()));
    if (hooks.watchdog) hooks.watchdog(1);
    K.next_refresh = K.redraw_defer = ticks();
    request_first(first, name, flags);
    while (K.req.pending || K.nwait > 0) {
        bool did = false;
        check_signals();
        if (K.req.pending) {
            K.step = 1;
            did = run_creation();
            if (!did) did = run_due_task();
        } else {
            K.step = 2;
            did = run_due_task();
            K.step = 3;
            screen_work();
        }
        K.step = 4;
        if (hooks.keypoll && hooks.keypoll()) break;
        K.step = 5;
        if (K.killreq >= 0) {
            const int victim = K.killreq;
            K.killreq = -1;
            killtask(victim, 0);
            did = true;
        }
        K.step = 6;
        idle(did);
        if (box.stop) break;
    }
    // Tasks still waiting when the loop ends (stop flag, exit key) are
    // released like killed ones, so that nothing they hold outlives the loop.
    while (K.nwait > 0) killtask(K.waitlist[K.nwait], 0);
    if (K.req.pending) {
        free(K.req.param);
        K.req = create_request{};
    }
    K.killreq = -1;
    K.running = false;
}

void maintask() {
    maintask_with(hooks.desktop ? hooks.desktop : desktop_task, "Desktop", TF_WINDOW);
}

} // namespace vm
