// mbstart_shell.cpp — operating-system commands for a session. The command
// runs as a child process with its words as the argument vector (no shell
// ever parses the text); its output and error output are caught through pipes
// into "temp" files while the task sleeps on the pipes, so the rest of the box
// keeps running, and are sent to the user when the command succeeded.
#include "kernel/mbstart.h"

#include "commands/output.h"
#include "kernel/fname.h"
#include "kernel/iowait.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "kernel/watchdog.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vm {

namespace {

constexpr int MAXARGS = 64;
constexpr unsigned POLL_MS = 110;
constexpr unsigned REAP_MS = 55;
constexpr int MAXCMD = 512;

// Splits the text at blanks into argv (null-terminated); returns the count.
int split_args(char* text, char* argv[], int max) {
    int n = 0;
    char* p = text;
    while (n < max - 1) {
        while (*p == ' ' || *p == '\t') *p++ = 0;
        if (!*p) break;
        argv[n++] = p;
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
    argv[n] = nullptr;
    return n;
}

// The child process and its pipes; a task killed while it waits leaves
// neither a running command nor open descriptors behind.
struct child_run {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
    child_run() = default;
    child_run(const child_run&) = delete;
    child_run& operator=(const child_run&) = delete;
    ~child_run() {
        if (out >= 0) close(out);
        if (err >= 0) close(err);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Temporary output files below "temp", removed when the run is over.
struct temp_files {
    char out[32] = "";
    char err[32] = "";
    temp_files() {
        mkdir("temp", 0755);
        const char* name = newfname();
        std::snprintf(out, sizeof out, "temp/%s.out", name);
        std::snprintf(err, sizeof err, "temp/%s.err", name);
        strlwr_ascii(out);
        strlwr_ascii(err);
    }
    temp_files(const temp_files&) = delete;
    temp_files& operator=(const temp_files&) = delete;
    ~temp_files() {
        s_erase(out);
        s_erase(err);
    }
};

void close_from(int first) {
#ifdef SYS_close_range
    if (syscall(SYS_close_range, unsigned(first), ~0U, 0) == 0) return;
#endif
    for (int fd = first; fd < 65536; ++fd) close(fd);
}

// In the child: only async-signal-safe calls until exec.
[[noreturn]] void exec_child(char* const argv[], int outfd, int errfd) {
    const int nul = open("/dev/null", O_RDONLY);
    if (nul >= 0) dup2(nul, 0);
    dup2(outfd, 1);
    dup2(errfd, 2);
    close_from(3);
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execvp(argv[0], argv);
    static const char msg[] = "dosshell: command not found\n";
    ssize_t w = write(2, msg, sizeof msg - 1);
    (void)w;
    _exit(127);
}

int start_child(char* const argv[], child_run& run) {
    int outp[2], errp[2];
    if (pipe2(outp, O_CLOEXEC) != 0) return -1;
    if (pipe2(errp, O_CLOEXEC) != 0) {
        close(outp[0]);
        close(outp[1]);
        return -1;
    }
    fflush(nullptr);
    run.pid = fork();
    if (run.pid == 0) exec_child(argv, outp[1], errp[1]);
    const int saved = errno;
    close(outp[1]);
    close(errp[1]);
    run.out = outp[0];
    run.err = errp[0];
    fcntl(run.out, F_SETFL, O_NONBLOCK);
    fcntl(run.err, F_SETFL, O_NONBLOCK);
    if (run.pid < 0) {
        errno = saved;
        return -1;
    }
    return 0;
}

// Reads what a pipe holds into the file; closes the pipe at its end.
void drain(int& fd, FILE* f) {
    char buf[4096];
    while (fd >= 0) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            if (f) std::fwrite(buf, 1, std::size_t(n), f);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        close(fd);
        fd = -1;
    }
}

// Waits for readable output; outside a task (or locked) it blocks in poll.
void wait_output(int fd) {
    if (wait_fd(fd, POLLIN, POLL_MS) >= 0) return;
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, int(POLL_MS));
}

int reap(child_run& run) {
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(run.pid, &status, WNOHANG);
        if (r == run.pid) break;
        if (r < 0 && errno != EINTR) {
            run.pid = -1;
            return -1;
        }
        if (wdelay(REAP_MS)) usleep(REAP_MS * 1000);
    }
    run.pid = -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// A capture file, closed also when the task is killed while it waits.
struct capture {
    FILE* f;
    explicit capture(const char* path) : f(s_fopen(path, "lwb")) {}
    capture(const capture&) = delete;
    capture& operator=(const capture&) = delete;
    ~capture() {
        if (f) s_fclose(f);
    }
};

int run_captured(char* const argv[], const temp_files& files) {
    capture out(files.out), err(files.err);
    child_run run;
    int status = -1;
    if (start_child(argv, run) == 0) {
        while (run.out >= 0 || run.err >= 0) {
            wait_output(run.out >= 0 ? run.out : run.err);
            drain(run.out, out.f);
            drain(run.err, err.f);
        }
        status = reap(run);
    } else {
        trace(2, "dosshell", "fork errno=%d %s", errno, std::strerror(errno));
    }
    return status;
}

void send_file(const char* path) {
    FILE* f = s_fopen(path, "lrb");
    if (!f) return;
    char buf[257];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf - 1, f)) > 0) {
        for (std::size_t i = 0; i < n; ++i) outchar(std::uint8_t(buf[i]));
        wait_event(EV_SLICE);
    }
    s_fclose(f);
}

} // namespace

int dosshell(const char* command, int mode) {
    setfuncname("dosshell");
    if (mode == 1) {
        putf("Interactive shell not available on this console.\n");
        return -1;
    }
    char text[MAXCMD];
    std::snprintf(text, sizeof text, "%s", command ? command : "");
    char* argv[MAXARGS];
    if (!split_args(text, argv, MAXARGS)) return -1;
    watchdog(2);
    wait_event(EV_YIELD);
    int status;
    {
        temp_files files;
        status = run_captured(argv, files);
        wait_event(EV_YIELD);
        if (status == 0) {
            send_file(files.out);
            wait_event(EV_YIELD);
            send_file(files.err);
        }
    }
    watchdog(1);
    request_redraw();
    return status;
}

} // namespace vm
