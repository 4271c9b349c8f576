// Task creation: the request a task makes and the scheduler's side of it.
#include "commands/session.h"
#include "kernel/hooks.h"
#include "kernel/memory.h"
#include "kernel/task_private.h"
#include "kernel/trace.h"
#include "kernel/systime.h"

#include <cstdlib>
#include <cstring>

namespace vm {

namespace {
tcb* starting = nullptr;   // the task whose fiber is being entered for the first time

void start_newprocess(tcb* t, task_fn fn, char* heapparam, unsigned flags, int channel) {
    setfuncname("start_newprocess");
    char* param = nullptr;
    if (heapparam) {
        const std::size_t len = strlen(heapparam);
        param = static_cast<char*>(t_malloc(unsigned(len + 1), "parm"));
        if (param) memcpy(param, heapparam, len + 1);
        free(heapparam);
    }
    t->tickmark = ticks();
    t->flags = std::uint16_t(flags);
    if (channel > 0) {
        t->channel = std::uint16_t(channel);
        t->inkind = t->outkind = IO_LINK;
    } else {
        t->inkind = t->outkind = IO_NONE;
    }
    t->created = systime();
    t->window = nullptr;
    t->session = nullptr;
    K.curwindow = nullptr;
    K.cursession = nullptr;
    if (param) {
        strncpy(t->name, param, sizeof t->name - 1);
        t->name[sizeof t->name - 1] = 0;
    }
    if (flags & TF_WINDOW) {
        if (hooks.alloc_window) t->window = K.curwindow = hooks.alloc_window();
        t->inkind = t->outkind = IO_WINDOW;
    }
    if (flags & TF_SESSION) {
        t->session = K.cursession = block_session(t);
        if (hooks.session_init) hooks.session_init(t->session);
        t->session->job = J_IDLE;
    }
    fn(param);
    t_exit();
    trace(2, "start_newprocess", "%d not terminated", int(t->tid));
}

// Entry of every task fiber. A killed task arrives here by unwinding; either
// way the fiber then leaves for good.
void task_entry() {
    tcb* t = starting;
    starting = nullptr;
    platform::fiber_started(t->ctx->fib);
    create_request req = K.req;
    K.req = create_request{};
    try {
        start_newprocess(t, req.fn, req.param, req.flags, req.channel);
    } catch (const task_unwind&) {
        // Killed: every destructor on this stack has run.
    }
    platform::fiber_exit_to(t->ctx->fib, *t->ctx->return_to);
}

void fill_block(tcb* t, int slot, const void* clone, unsigned flags) {
    memset(t, 0, block_size(flags));
    if (clone) {
        // Only the session is inherited; kernel fields start afresh.
        memcpy(block_session(t), block_session(const_cast<tcb*>(static_cast<const tcb*>(clone))),
               sizeof(session_t));
        block_session(t)->talkqueue = nullptr;   // the queue stays with its owner
    }
    t->tid = std::uint16_t(slot);
}
} // namespace

int newprocess(unsigned flags, int channel, task_fn fn, const char* param) {
    tcb* me = K.curtcb;
    if (K.cur < 0 || !me || me->lock) return 0;
    while (K.req.pending)   // one request at a time; wait for the one before
        if (wdelay(55)) return 0;
    int result = 0;
    K.req.pending = true;
    K.req.flags = flags;
    K.req.channel = channel;
    K.req.fn = fn;
    K.req.param = param ? strdup(param) : nullptr;
    K.req.clone = ((flags & TF_CLONE) == TF_CLONE && K.cursession) ? static_cast<const void*>(me) : nullptr;
    K.req.result = &result;
    K.req.requester = K.cur;
    wait_event(EV_YIELD);
    // With every slot taken the request stays pending: wait for it, since the
    // scheduler writes the number into `result` on this stack.
    while (K.req.pending && K.req.result == &result) wdelay(55);
    return result;
}

// Scheduler step 1 for a free slot: allocate, initialise and run the new task
// until it yields for the first time.
void create_task(int slot) {
    K.cur = slot;
    const unsigned flags = K.req.flags;
    auto* t = static_cast<tcb*>(t_malloc(block_size(flags), "task"));
    if (!t) {
        K.cur = -1;
        return;
    }
    fill_block(t, slot, K.req.clone, flags);
    t->ctx = new task_ctx;
    if (platform::fiber_create(t->ctx->fib, STACKSIZE, task_entry, 0xAA) != 0) {
        delete t->ctx;
        t_free(t);
        K.cur = -1;
        trace(2, "maintask", "no stack for task %d", slot);
        return;
    }
    K.slots[slot] = t;
    if (K.req.result) *K.req.result = slot;
    K.req.pending = false;
    K.tasks_full = false;
    showactivity(slot, 'N');
    enter_task(slot);
    t->ctx->started = true;
    t->ctx->return_to = &K.sched;
    starting = t;
    platform::fiber_switch(K.sched, t->ctx->fib);
    freenext();
}

} // namespace vm
