/*
 * Lets tasks sleep on descriptors and runs callbacks for standing watches, with one poll(2) call
 * serving both. wait_fd stores the descriptor in the current task's context and sleeps in wdelay;
 * io_poll gathers the descriptors of sleeping tasks first and those of the watch table after them.
 * On an event it stores revents in the context and moves the sleeper's tickmark to now, and
 * wait_fd returns that value once the task runs again.
 */
#include "kernel/iowait.h"

#include "kernel/task_private.h"
#include "platform/clock.h"

#include <cerrno>
#include <poll.h>

namespace vm {

namespace {
constexpr int MAXWATCH = 128;

struct watch {
    int fd = -1;
    short events = 0;
    io_callback cb = nullptr;
    void* arg = nullptr;
};
watch watches[MAXWATCH];
int nwatch = 0;

int task_fds(pollfd* fds, int* owners, int room) {
    int n = 0;
    for (int i = 1; i <= K.nwait && n < room; ++i) {
        tcb* t = K.slots[K.waitlist[i]];
        if (!t || !t->ctx || t->ctx->waitfd < 0 || t->state != EV_SLEEP) continue;
        fds[n] = pollfd{t->ctx->waitfd, t->ctx->waitev, 0};
        owners[n++] = t->tid;
    }
    return n;
}
} // namespace

bool io_watching() {
    if (nwatch) return true;
    for (int i = 1; i <= K.nwait; ++i) {
        tcb* t = K.slots[K.waitlist[i]];
        if (t && t->ctx && t->ctx->waitfd >= 0) return true;
    }
    return false;
}

void io_poll(int timeout_ms) {
    // Room for both sources at their limits, so n cannot run past the array.
    pollfd fds[MAXWATCH + MAXTASKS];
    int owners[MAXTASKS];
    const int ntask = task_fds(fds, owners, MAXTASKS);
    int n = ntask;
    for (int i = 0; i < nwatch; ++i) fds[n++] = pollfd{watches[i].fd, watches[i].events, 0};

    int ready;
    if (platform::virtual_clock()) {
        // Simulated time: look, and when nothing is ready jump to the moment
        // the next sleeper is due.
        ready = n ? ::poll(fds, nfds_t(n), 0) : 0;
        if (ready <= 0) platform::advance_ms(timeout_ms < 0 ? 1000 : std::uint64_t(timeout_ms));
    } else {
        ready = ::poll(n ? fds : nullptr, nfds_t(n), timeout_ms);
    }
    K.last_io_poll = platform::mono_ms();
    if (ready <= 0) return;

    const std::uint16_t now = ticks();
    for (int i = 0; i < ntask; ++i) {
        if (!fds[i].revents) continue;
        tcb* t = K.slots[owners[i]];
        if (!t || !t->ctx) continue;
        t->ctx->revents = fds[i].revents;
        t->tickmark = now;    // due at once
    }
    for (int i = ntask; i < n; ++i) {
        if (!fds[i].revents) continue;
        // Looked up again by descriptor, not by index: an earlier callback may have called
        // del_watch, which moves the last entry into the gap.
        for (int w = 0; w < nwatch; ++w)
            if (watches[w].fd == fds[i].fd && watches[w].cb) {
                watches[w].cb(fds[i].fd, fds[i].revents, watches[w].arg);
                break;
            }
    }
}

int wait_fd(int fd, short events, unsigned ms) {
    tcb* t = K.curtcb;
    if (K.cur < 0 || !t || t->lock) return -1;
    t->ctx->waitfd = fd;
    t->ctx->waitev = events;
    // Cleared before sleeping, so 0 after wdelay means that no event came.
    t->ctx->revents = 0;
    // An fd already ready costs no sleep.
    pollfd p{fd, events, 0};
    if (::poll(&p, 1, 0) > 0) {
        // Withdrawn before yielding, so io_poll does not pick up a wait that is already answered.
        // The yield keeps a task with a busy descriptor from holding the processor.
        t->ctx->waitfd = -1;
        wait_event(EV_SLICE);
        return p.revents;
    }
    wdelay(ms);
    t->ctx->waitfd = -1;
    return t->ctx->revents;
}

int add_watch(int fd, short events, io_callback cb, void* arg) {
    for (int i = 0; i < nwatch; ++i)
        if (watches[i].fd == fd) {
            watches[i] = watch{fd, events, cb, arg};
            return 0;
        }
    if (nwatch >= MAXWATCH) return -1;
    watches[nwatch++] = watch{fd, events, cb, arg};
    return 0;
}

void del_watch(int fd) {
    for (int i = 0; i < nwatch; ++i)
        if (watches[i].fd == fd) {
            watches[i] = watches[--nwatch];
            watches[nwatch] = watch{};
            return;
        }
}

} // namespace vm
