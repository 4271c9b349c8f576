// Process-wide start-up and shutdown state, exit handlers, signals.
#include "kernel/box.h"
#include "kernel/task_private.h"
#include "kernel/trace.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/statvfs.h>
#include <fcntl.h>
#include <unistd.h>

namespace vm {

box_state box;

namespace {
constexpr int MAXHANDLERS = 8;
void (*exit_handlers[MAXHANDLERS])() = {};
int nhandlers = 0;
volatile std::sig_atomic_t signal_seen = 0;

void on_signal(int sig) { signal_seen = sig; }

// A fault in a task's guard page is a stack overflow: report it the same way
// as the guard-byte check does and end for a restart.
void on_segv(int sig, siginfo_t* info, void*) {
    for (tcb* t : K.slots)
        if (t && t->ctx && platform::fiber_guard_hit(t->ctx->fib, info->si_addr)) {
            char line[96];
            snprintf(line, sizeof line, "#W stack overflow state=%c tid=%d tjob=%d stk=%d ev=%d dly=%u",
                     lastactivity(), int(t->tid), schedstep(), int(STACKSIZE), int(t->state), unsigned(t->lastdelay));
            syslog(line, 2);
            _exit(EXIT_STACK);
        }
    signal(sig, SIG_DFL);
    raise(sig);
}
} // namespace

void on_exit_handler(void (*fn)()) {
    if (nhandlers < MAXHANDLERS) exit_handlers[nhandlers++] = fn;
}

void run_exit_handlers() {
    while (nhandlers > 0) exit_handlers[--nhandlers]();
    if (box.fatal[0]) fprintf(stderr, "\a\n>>> unrecoverable error condition:\n    %s\n", box.fatal);
}

void fatal_exit(int code) {
    run_exit_handlers();
    fflush(nullptr);
    _exit(code);
}

void request_shutdown(const char* reason) {
    snprintf(box.reason, sizeof box.reason, "%s", reason);
    box.shutdown_req = true;
}

// A box started with a standard descriptor closed would hand that number to
// its first socket or file, and the console would then read or write it.
void ensure_std_fds() {
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0) {
            const int nul = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (nul >= 0 && nul != fd) {
                dup2(nul, fd);
                close(nul);
            }
        }
}

void install_signals() {
    struct sigaction sa{};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    static char altstack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = altstack;
    ss.ss_size = sizeof altstack;
    sigaltstack(&ss, nullptr);
    struct sigaction sv{};
    sv.sa_sigaction = on_segv;
    sv.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sv.sa_mask);
    sigaction(SIGSEGV, &sv, nullptr);
}

void check_signals() {
    const int sig = signal_seen;
    if (!sig) return;
    signal_seen = 0;
    if (!box.shutdown_req) request_shutdown(sig == SIGINT ? "sigint received" : "sigterm received");
}

const char* freemem_text() {
    static char text[24];
    long kb = 0;
    if (FILE* f = fopen("/proc/meminfo", "r")) {
        char line[128];
        while (fgets(line, sizeof line, f))
            if (sscanf(line, "MemAvailable: %ld kB", &kb) == 1) break;
        fclose(f);
    }
    snprintf(text, sizeof text, "%ld", kb);
    return text;
}

long diskfree(const char* path, int total) {
    struct statvfs st{};
    if (statvfs(path && *path ? path : ".", &st) != 0) return 0;
    const unsigned long long blocks = total ? st.f_blocks : st.f_bavail;
    return long(blocks * st.f_frsize / 1024);
}

} // namespace vm
