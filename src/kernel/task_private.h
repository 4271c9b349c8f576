// task_private.h — kernel state shared by the scheduler's own files only.
#pragma once

#include "kernel/task.h"
#include "platform/fiber.h"

#include <atomic>

namespace vm {

struct session_t;

// What the kernel keeps per task beside the plain tcb.
struct task_ctx {
    platform::fiber fib;
    bool started = false;     // the fiber has run at least once
    bool unwinding = false;   // killed: the resumed yield point unwinds the stack
    platform::fiber* return_to = nullptr; // where the fiber goes when its stack is done
    int waitfd = -1;          // descriptor a sleeping task also waits on
    short waitev = 0;
    short revents = 0;
};

// Thrown at a killed task's yield point so that the destructors of everything
// on its stack run; caught only by the task's entry frame.
struct task_unwind {};

struct create_request {
    bool pending = false;
    unsigned flags = 0;
    int channel = 0;
    task_fn fn = nullptr;
    char* param = nullptr;    // heap copy
    const void* clone = nullptr;
    int* result = nullptr;
    int requester = -1;       // task waiting for the number
};

struct kernel_state {
    tcb* slots[MAXTASKS] = {};
    int waitlist[MAXTASKS + 1] = {};   // positions 1..nwait; position 0 holds 0
    int nwait = 0;
    int cur = -1;                      // current task number
    tcb* curtcb = nullptr;
    session_t* cursession = nullptr;
    void* curwindow = nullptr;
    platform::fiber sched;             // the scheduler's own context
    create_request req;
    int killreq = -1;                  // task that asked to be ended (t_exit)
    int stackmin = int(STACKSIZE);     // smallest untouched stack count seen
    std::atomic<int> step{0};          // scheduler step, read by the timer thread
    std::atomic<int> cur_seen{-1};     // K.cur as the timer thread may read it
    bool running = false;              // inside maintask
    bool tasks_full = false;           // the last creation found no free slot
    int redraws = 0;                   // full redraws requested
    std::uint16_t redraw_defer = 0;    // no full redraw before this tick (0: none)
    std::uint16_t next_refresh = 0;    // next window update tick
    std::uint64_t last_io_poll = 0;
};

extern kernel_state K;

// Block layout of a task: the tcb, for session tasks followed by the session.
session_t* block_session(tcb* t);
unsigned block_size(unsigned flags);

void wait_insert(int tid);
void wait_remove_at(int pos);
int wait_find(int tid);                 // position, or 0

void resume(int tid);                   // scheduler: run a task until it yields
void switch_out(tcb* t);                // task: back to the scheduler; may unwind
void enter_task(int tid);               // load the context globals of a task
void leave_task();                      // save them back, current = -1

void create_task(int slot);             // scheduler step 1
int untouched_stack(const tcb* t);

// Descriptors: watched by the scheduler while it idles.
void io_poll(int timeout_ms);
bool io_watching();

// SIGINT/SIGTERM: turned into an orderly shutdown request.
void check_signals();

} // namespace vm
