// savemail_filter.cpp — the message filter: an external program named by the
// box parameter M_FILTER looks at every new mail file before it is indexed.
// Exit code 1 drops the message, 2 puts it on hold.
//
// The program is run directly with the argument vector (program, mail file
// path): no shell ever sees the text, so nothing in a path or in the
// parameter can become a command. The log keeps the line as it always read.
#include "store/mailfile.h"

#include "commands/session.h"
#include "config/params.h"
#include "kernel/iowait.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "kernel/watchdog.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vm {

namespace {

constexpr unsigned REAP_MS = 55;
constexpr unsigned POLL_MS = 110;

// A started filter; a task killed while it waits leaves no process behind.
struct filter_child {
    pid_t pid = -1;
    int pidfd = -1;
    filter_child() = default;
    filter_child(const filter_child&) = delete;
    filter_child& operator=(const filter_child&) = delete;
    ~filter_child() {
        if (pidfd >= 0) close(pidfd);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

void close_from(int first)
{
#ifdef SYS_close_range
    if (syscall(SYS_close_range, unsigned(first), ~0U, 0) == 0) return;
#endif
    for (int fd = first; fd < 65536; ++fd) close(fd);
}

// In the child: only async-signal-safe calls until exec.
[[noreturn]] void exec_filter(char* const argv[])
{
    const int nul = open("/dev/null", O_RDWR);
    if (nul >= 0) {
        dup2(nul, 0);
        dup2(nul, 1);
        dup2(nul, 2);
    }
    close_from(3);
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(argv[0], argv);
    _exit(127);
}

// Sleeps until the child may have ended: on its process descriptor where the
// system has one, else for a short delay.
void pause_for(int pidfd)
{
    if (pidfd >= 0) {
        if (wait_fd(pidfd, POLLIN, POLL_MS) >= 0) return;
        pollfd p{pidfd, POLLIN, 0};
        ::poll(&p, 1, int(POLL_MS));
        return;
    }
    if (wdelay(REAP_MS)) usleep(REAP_MS * 1000);
}

int waitfor(filter_child& child)
{
    child.pidfd = int(syscall(SYS_pidfd_open, child.pid, 0));
    int status = 0;
    int rc = -1;
    for (;;) {
        const pid_t r = waitpid(child.pid, &status, WNOHANG);
        if (r == child.pid) {
            rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (r < 0 && errno != EINTR) break;
        pause_for(child.pidfd);
    }
    child.pid = -1;
    return rc;
}

// The command line as the log shows it.
void logline(const char* program, const char* path)
{
    char line[160];
    std::snprintf(line, sizeof line, "%s %s", program, path);
    for (char* p = line; *p; ++p) {
        if (*p == '(' || *p == '<') *p = '[';
        else if (*p == ')' || *p == '>') *p = ']';
        else if (*p == '&') *p = '+';
    }
    tracefile("m_filter.vmr", line);
}

} // namespace

int m_filter()
{
    setfuncname("m_filter");
    const session_t* s = cursession();
    if (!s) return -1;
    char program[sizeof par.m_filter];
    std::snprintf(program, sizeof program, "%s", par.m_filter);
    if (access(program, X_OK) != 0) {
        trace(1, "m_filter", "m_filter '%s' not found!", program);
        return -1;
    }
    char path[sizeof s->filename];
    std::snprintf(path, sizeof path, "%s", s->filename);
    logline(program, path);
    char* argv[] = {program, path, nullptr};
    watchdog(2);
    filter_child child;
    std::fflush(nullptr);
    child.pid = fork();
    if (child.pid == 0) exec_filter(argv);
    int rc = -1;
    if (child.pid < 0) trace(2, "m_filter", "fork errno=%d %s", errno, std::strerror(errno));
    else rc = waitfor(child);
    watchdog(1);
    return rc;
}

} // namespace vm
