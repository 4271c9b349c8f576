// The yield points: the only places where a task gives up the processor.
#include "kernel/task_private.h"
#include "kernel/trace.h"

namespace vm {

namespace {
// The difference is taken modulo 65536 and read as signed, so it survives a wrap of the counter: a
// slice ending at tick 4, asked at 65534, has 6 ticks left.
bool slice_left(const tcb* t) {
    return std::int16_t(std::uint16_t(t->tickmark + TIMESLOT) - ticks()) > 0;
}
bool key_waiting(const tcb* t) { return t->keywr != t->keyrd; }

void suspend(tcb* t, int state) {
    const std::uint16_t now = ticks();
    wait_insert(t->tid);
    t->state = std::uint16_t(state);
    // Until here tickmark is the start of the run, so the ticks used must be charged before the
    // next line overwrites it.
    t->cputicks += std::uint16_t(now - t->tickmark);
    t->tickmark = std::uint16_t(now + 1);
}
} // namespace

void wait_insert(int tid) {
    for (int i = K.nwait; i >= 1; --i) K.waitlist[i + 1] = K.waitlist[i];
    K.waitlist[1] = tid;
    ++K.nwait;
}

void wait_remove_at(int pos) {
    for (int i = pos; i < K.nwait; ++i) K.waitlist[i] = K.waitlist[i + 1];
    K.waitlist[K.nwait] = 0;
    --K.nwait;
}

int wait_find(int tid) {
    for (int i = K.nwait; i >= 1; --i)
        if (K.waitlist[i] == tid) return i;
    return 0;
}

// Returns 1 when no switch took place and 0 after the task was resumed. EV_YIELD skips the
// time-slice test, so it switches even with ticks left, unless the task holds a lock.
int wait_event(int event) {
    tcb* t = K.curtcb;
    if (K.cur < 0 || !t) return 1;
    if (slice_left(t) && (event == EV_SLICE || (event == EV_KEY && key_waiting(t)))) return 1;
    if (t->lock) return 1;
    suspend(t, event == EV_YIELD ? EV_SLICE : event);
    switch_out(t);
    return 0;
}

int wdelay(unsigned ms) {
    tcb* t = K.curtcb;
    if (K.cur < 0 || !t || t->lock) return 1;
    ms &= 0xFFFF;
    const std::uint16_t now = ticks();
    wait_insert(t->tid);
    t->cputicks += std::uint16_t(now - t->tickmark);
    // Whole 55 ms ticks plus one: 21 ms gives now + 1, 110 ms gives now + 3.
    t->tickmark = std::uint16_t(now + ms / 55 + 1);
    t->state = EV_SLEEP;
    t->lastdelay = std::uint16_t(ms);
    switch_out(t);
    return 0;
}

std::uint16_t t_getkey() {
    wait_event(EV_KEY);
    // Checked again because wait_event() also returns without a key, for instance when the task is
    // locked.
    tcb* t = K.curtcb;
    if (!t || !key_waiting(t)) return 0;
    std::uint16_t key = t->keys[t->keyrd];
    t->keyrd = std::uint16_t((t->keyrd + 1) % KEYRING);
    return key;
}

int putkey(int tid, std::uint16_t key) {
    tcb* t = tcbof(tid);
    if (!t) return 0;
    const std::uint16_t next = std::uint16_t((t->keywr + 1) % KEYRING);
    // One slot stays empty, since equal indexes mean no key; a full ring refuses the new key.
    if (next == t->keyrd) return 0;
    t->keys[t->keywr] = key;
    t->keywr = next;
    return 1;
}

void t_lock() {
    if (K.curtcb && K.cur >= 0) ++K.curtcb->lock;
}

void t_unlock(int all) {
    tcb* t = K.curtcb;
    if (!t || K.cur < 0) return;
    if (all) t->lock = 0;
    else if (t->lock) --t->lock;
    else trace(2, "t_unlock", "no lock %d \"%s\"", K.cur, t->name);
}

// The task's side of a switch. When the task is resumed because another task
// killed it, its stack is unwound from here.
void switch_out(tcb* t) {
    leave_task();
    platform::fiber_switch(t->ctx->fib, K.sched);
    if (t->ctx->unwinding) throw task_unwind{};
}

} // namespace vm
