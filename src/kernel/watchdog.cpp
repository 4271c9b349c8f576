// watchdog.cpp — the timer thread, the watchdog countdown, the max-tics record
// and the report written when the scheduler is stuck.
#include "kernel/watchdog.h"

#include "commands/session.h"
#include "config/params.h"
#include "kernel/cpuload.h"
#include "kernel/hooks.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace vm {

namespace {

// ---- state touched by the timer work: atomics only ------------------------
std::atomic<std::uint16_t> countdown{WD_SHORT};
std::atomic<bool> ticking{false};          // a tick is being handled
std::atomic<int> mincount{-1};             // smallest countdown seen with a task running
std::atomic<int> pendingtid{-1};           // task of a new minimum, line not yet copied

// ---- task side -----------------------------------------------------------------
char maxline[60] = "";                     // input line of the max-tics task

// ---- the thread ----------------------------------------------------------------
struct timer_thread {
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    std::thread* worker = nullptr;
    pid_t owner = 0;                       // a forked child does not own the thread
};
timer_thread T;
bool atexit_done = false;

void timer_loop() {
    using clock = std::chrono::steady_clock;
    constexpr auto period = std::chrono::milliseconds(55);
    auto next = clock::now() + period;
    std::unique_lock<std::mutex> hold(T.lock);
    while (!T.stop) {
        if (T.wake.wait_until(hold, next, [] { return T.stop; })) break;
        hold.unlock();
        watchdog_tick();
        hold.lock();
        // After a suspension of the process, missed ticks are not made up.
        next += period;
        const auto now = clock::now();
        if (next < now) next = now + period;
    }
}

void start_thread() {
    if (T.worker) return;
    T.stop = false;
    T.owner = getpid();
    // Signals stay with the main thread, where the kernel handles them.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    T.worker = new std::thread(timer_loop);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void stop_thread() {
    if (!T.worker) return;
    if (T.owner != getpid()) {             // forked: the thread is not here
        T.worker->detach();
    } else {
        {
            std::lock_guard<std::mutex> hold(T.lock);
            T.stop = true;
        }
        T.wake.notify_all();
        T.worker->join();
    }
    delete T.worker;
    T.worker = nullptr;
}

void copy_pending_line() {
    const int tid = pendingtid.exchange(-1);
    if (tid < 0) return;
    const tcb* t = tcbof(tid);
    snprintf(maxline, sizeof maxline, "%.*s", t ? int(sizeof t->inputline) : 0,
             t ? t->inputline : "");
}

} // namespace

void watchdog(int mode) {
    copy_pending_line();
    if (mode == 0) {
        stop_thread();
        return;
    }
    countdown.store(mode == 2 ? WD_LONG : WD_SHORT);
    if (!atexit_done) {
        atexit_done = true;
        std::atexit(stop_thread);
    }
    if (!platform::virtual_clock()) start_thread();
}

void watchdog_install() {
    hooks.watchdog = watchdog;
}

void watchdog_tick() {
    if (ticking.exchange(true)) return;
    cpuload_count(lastactivity());
    const std::uint16_t left = std::uint16_t(countdown.fetch_sub(1) - 1);
    const int wd = par.watchdog;
    if (left == 0 && (wd & 2)) {
        if (wd & 4) wdreport("watchdog");
        _exit(EXIT_WATCHDOG);
    }
    const int tid = tasknum_seen();
    if (tid >= 0) {
        const int seen = mincount.load();
        if (seen < 0 || left < seen) {
            mincount.store(left);
            pendingtid.store(tid);
        }
    }
    ticking.store(false);
}

bool watchdog_running() { return T.worker != nullptr; }

std::uint16_t watchdog_countdown() { return countdown.load(); }

void watchdog_arm_ticks(std::uint16_t ticks) { countdown.store(ticks); }

unsigned wd_maxtics() {
    const int seen = mincount.load();
    if (seen < 0 || seen > WD_SHORT) return 0;
    return unsigned(WD_SHORT - seen);
}

const char* wd_maxline() {
    copy_pending_line();
    return maxline;
}

void watchdog_reset() {
    countdown.store(WD_SHORT);
    mincount.store(-1);
    pendingtid.store(-1);
    maxline[0] = 0;
}

// Runs in the timer thread while the scheduler is stuck: the task's block is
// read without the task's cooperation, every text bounded by its field. The
// lines are in the operating system once write(2) returns, so the process can
// end right after.
void wdreport(const char* reason) {
    char line[200];
    snprintf(line, sizeof line, "#W %s state=%c tid=%d tjob=%d maxs=%d", reason, lastactivity(),
             tasknum_seen(), schedstep(), int(STACKSIZE) - stackmax());
    syslog(line, 2);

    const char* last = lasttrace();
    if (last && last[0]) {
        snprintf(line, sizeof line, "%s", last);
        if (line[0] == '#' && line[1]) line[1] = 'W';
        syslog(line, 2);
    }

    const tcb* t = curtcb();
    if (t) {
        snprintf(line, sizeof line, "#W %.*s: stk=%d ev=%d dly=%u \"%.*s\" %.*s",
                 int(sizeof t->name), t->name, stackused(int(t->tid)), int(t->state), unsigned(t->lastdelay),
                 int(sizeof t->inputline), t->inputline, int(sizeof t->funcname), t->funcname);
        syslog(line, 2);
    }
    const session_t* s = cursession();
    if (s) {
        snprintf(line, sizeof line, "#W board=%.*s userjob=%d", int(sizeof s->board), s->board,
                 int(s->job));
        syslog(line, 2);
    }
}

} // namespace vm
