// The task table and the context globals that follow the running task.
#include "commands/session.h"
#include "kernel/box.h"
#include "kernel/task_private.h"
#include "kernel/trace.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace vm {

// Holds the single kernel state and keeps the context globals in step with the running task.
// enter_task loads them from a task's block before its fiber runs, and leave_task writes the
// session and window back and marks that no task is current. The stack functions read the 0xAA
// fill to measure use, and setfuncname and setinputline check it before they store their text.
kernel_state K;

namespace {
// The tcb must stay first: block_session casts a tcb pointer to this type, which is valid only for
// blocks allocated with TF_SESSION. TF_CLONE (0x11) contains that bit, so clones get the room too.
struct session_block {
    tcb k;
    session_t s;
};
std::atomic<char> activity{' '};
} // namespace

unsigned block_size(unsigned flags) {
    return (flags & TF_SESSION) ? unsigned(sizeof(session_block)) : unsigned(sizeof(tcb));
}

session_t* block_session(tcb* t) { return &reinterpret_cast<session_block*>(t)->s; }

int tasknum() { return K.cur; }
tcb* curtcb() { return K.curtcb; }
session_t* cursession() { return K.cursession; }
user_t* curuser() { return K.cursession ? &K.cursession->user : nullptr; }

tcb* tcbof(int tid) {
    if (tid < 0 || tid >= MAXTASKS) return nullptr;
    return K.slots[tid];
}

const char* taskname(int tid) {
    if (tid < 1 || tid >= MAXTASKS || !K.slots[tid]) return "SYSTEM";
    return K.slots[tid]->name;
}

// The slot must be filled, since its block is dereferenced unchecked; create_task stores it first.
void enter_task(int tid) {
    K.cur = tid;
    K.cur_seen.store(tid, std::memory_order_relaxed);
    K.curtcb = K.slots[tid];
    K.cursession = K.curtcb->session;
    K.curwindow = K.curtcb->window;
}

void leave_task() {
    if (K.curtcb) {
        // A task may have changed these globals while it ran; without the copy the next enter_task
        // would bring back the old values.
        K.curtcb->session = K.cursession;
        K.curtcb->window = K.curwindow;
    }
    K.cur = -1;
    K.cur_seen.store(-1, std::memory_order_relaxed);
    K.curtcb = nullptr;
    K.cursession = nullptr;
    K.curwindow = nullptr;
}

// The stack grows downwards, so untouched bytes lie at the low end. If byte 1003 is the first one
// changed, the word loop stops at 1000 and the byte loop adds 3.
int untouched_stack(const tcb* t) {
    if (!t || !t->ctx || !t->ctx->fib.stack) return 0;
    const unsigned char* p = t->ctx->fib.stack;
    const std::size_t size = t->ctx->fib.stacksize;
    constexpr std::uint64_t pattern = 0xAAAAAAAAAAAAAAAAull;
    std::size_t n = 0;
    for (std::uint64_t word; n + 8 <= size; n += 8) {
        memcpy(&word, p + n, 8);
        if (word != pattern) break;
    }
    while (n < size && p[n] == 0xAA) ++n;
    return int(n);
}

int stackmax() { return K.stackmin; }
int stackused(int tid) { return tcbof(tid) ? int(STACKSIZE) - untouched_stack(tcbof(tid)) : 0; }
int schedstep() { return K.step.load(std::memory_order_relaxed); }
int tasknum_seen() { return K.cur_seen.load(std::memory_order_relaxed); }

void showactivity(int column, char c) {
    (void)column;   // drawn by the console desktop once it exists
    activity.store(c, std::memory_order_relaxed);
}

char lastactivity() { return activity.load(std::memory_order_relaxed); }

namespace {
// The lowest stack byte is the guard byte: once it is overwritten the stack
// ran into its last page. The box cannot trust its state any more, so it
// reports and ends; a supervisor restarts it.
void stackcheck() {
    tcb* t = K.curtcb;
    // dealloctask sets the current number to -1 while the victim's block is current, so its
    // setfuncname call skips this check but still stores the name.
    if (!t || !t->ctx || !t->ctx->fib.stack || K.cur < 0) return;
    if (t->ctx->fib.stack[0] == 0xAA) return;
    char line[160];
    snprintf(line, sizeof line, "#W stack overflow state=%c tid=%d tjob=%d stk=%d ev=%d dly=%u",
             lastactivity(), K.cur, schedstep(), int(STACKSIZE), t->state, unsigned(t->lastdelay));
    syslog(line, 2);
    _exit(EXIT_STACK);
}

// Null or blank text leaves the old content; longer text is cut, to 39 characters for the 40-byte
// funcname.
void store_text(char* field, std::size_t size, const char* text) {
    if (!text) return;
    while (*text == ' ') ++text;
    if (!*text) return;
    std::size_t n = strnlen(text, size - 1);
    memcpy(field, text, n);
    field[n] = 0;
}
} // namespace

void setfuncname(const char* name) {
    stackcheck();
    if (K.curtcb) store_text(K.curtcb->funcname, sizeof K.curtcb->funcname, name);
}

void setinputline(const char* line) {
    stackcheck();
    if (K.curtcb) store_text(K.curtcb->inputline, sizeof K.curtcb->inputline, line);
}

} // namespace vm
