// Ending tasks: t_exit, killtask, dealloctask and the link-channel helpers.
#include "commands/session.h"
#include "kernel/hooks.h"
#include "kernel/memory.h"
#include "kernel/sema.h"
#include "kernel/task_private.h"
#include "kernel/trace.h"
#include "kernel/monring.h"

#include <cstdlib>

namespace vm {

void t_exit() {
    tcb* t = K.curtcb;
    if (K.cur < 0 || !t) return;
    if (t->ctx && t->ctx->unwinding) return;   // already being removed
    t->lock = 0;   // an ending task must be able to sleep until it is removed
    for (;;) {
        while (K.killreq >= 0 && K.killreq != K.cur) wdelay(249);
        K.killreq = K.cur;
        wdelay(24096);
    }
}

namespace {
// Runs the victim's stack down to its entry frame, so that every destructor on
// it releases what it holds. The victim's lock is raised, so nothing in those
// destructors can yield.
void unwind_stack(tcb* victim) {
    task_ctx* c = victim->ctx;
    if (!c || !c->started || c->fib.finished) return;
    struct saved_globals {
        int cur; tcb* t; session_t* s; void* w;
    } saved{K.cur, K.curtcb, K.cursession, K.curwindow};
    platform::fiber* back = saved.cur >= 0 && saved.t && saved.t->ctx ? &saved.t->ctx->fib : &K.sched;
    c->unwinding = true;
    c->return_to = back;
    enter_task(victim->tid);
    platform::fiber_switch(*back, c->fib);
    K.cur = saved.cur;
    K.cur_seen.store(saved.cur, std::memory_order_relaxed);
    K.curtcb = saved.t;
    K.cursession = saved.s;
    K.curwindow = saved.w;
}

// A request whose task dies must not be carried out: its number would be
// written into the dead task's stack.
void drop_request_of(int tid) {
    if (!K.req.pending || K.req.requester != tid) return;
    free(K.req.param);
    K.req = create_request{};
}

void detach_monitors(int victim) {
    for (tcb* t : K.slots)
        if (t && t->monitor && t->monitor->watcher == victim) t->monitor = nullptr;
}
} // namespace

int killtask(int tid, int reason) {
    setfuncname("killtask");
    if (K.req.pending && K.req.clone && K.req.clone == K.curtcb) K.req.clone = nullptr;
    const int pos = (tid >= 0 && tid < MAXTASKS) ? wait_find(tid) : 0;
    if (!pos) return 0;
    wait_remove_at(pos);
    if (K.slots[tid]) dealloctask(tid, reason);
    freenext();
    return 1;
}

int dealloctask(int tid, int reason) {
    const int saved_cur = K.cur;
    tcb* const saved_tcb = K.curtcb;
    session_t* const saved_session = K.cursession;
    void* const saved_window = K.curwindow;
    tcb* victim = tcbof(tid);
    if (victim) {
        ++victim->lock;
        unwind_stack(victim);
        K.cur = -1;
        K.curtcb = victim;
        setfuncname("dealloctask");
        const int untouched = untouched_stack(victim);
        if (untouched < K.stackmin) K.stackmin = untouched;
        K.cursession = victim->session;
        K.curwindow = victim->window;
        if (victim->window && hooks.close_window) hooks.close_window(victim->window);
        if (victim->channel && hooks.disconnect) hooks.disconnect(victim->channel);
        if (victim->session && !(victim->flags & TF_NOLOGOUT) && hooks.logout) hooks.logout(reason + 1);
        victim->channel = 0;
        victim->state = 0;
        s_closeall(tid);
        if (K.killreq == tid) K.killreq = -1;
        drop_request_of(tid);
        task_ctx* c = victim->ctx;
        victim->ctx = nullptr;
        t_allfree(tid);
        K.slots[tid] = nullptr;
        if (c) {
            platform::fiber_destroy(c->fib, std::size_t(untouched));
            delete c;
        }
        detach_monitors(tid);
    }
    K.cur = saved_cur;
    K.cur_seen.store(saved_cur, std::memory_order_relaxed);
    K.curtcb = saved_tcb;
    K.cursession = saved_session;
    K.curwindow = saved_window;
    return saved_cur;
}

int killport(int channel) {
    if (channel == 0) return 0;
    for (int i = 0; i < MAXTASKS; ++i)
        if (K.slots[i] && K.slots[i]->channel == channel) return killtask(i, 1);
    return 0;
}

int taskport0(int channel) {
    if (channel != 0)
        for (tcb* t : K.slots)
            if (t && t->channel == channel) {
                t->channel = 0;
                return 1;
            }
    trace(0, "taskport0", "%d not found", channel);
    return 0;
}

} // namespace vm
