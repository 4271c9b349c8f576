// log_syslog.cpp — the system logs "trace/syslog.vmr" and "trace/syslog_r.vmr".
//
// The files are opened directly with O_APPEND, not through the semaphore
// layer, so that logging works at any moment (also in the watchdog report),
// and each line goes out in one write(2): lines of different tasks never mix.
#include "kernel/trace.h"

#include "commands/session.h"
#include "config/params.h"
#include "kernel/systime.h"
#include "kernel/task.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vm {

namespace {

constexpr unsigned SYSLOG_TEXT = 103;

void append_line(const char* path, const char* line, size_t len) {
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    while (len > 0) {
        ssize_t n = ::write(fd, line, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        line += n;
        len -= size_t(n);
    }
    ::close(fd);
}

// The current session's call, or "SYSTEM" for a task without a user.
void who(char* out, unsigned outsize) {
    const session_t* s = cursession();
    if (s && s->usercall[0]) {
        snprintf(out, outsize, "%.*s", int(sizeof s->usercall), s->usercall);
        return;
    }
    snprintf(out, outsize, "SYSTEM");
}

} // namespace

void syslog(const char* text, int level) {
    if (level < par.tracelevel) return;
    char cut[SYSLOG_TEXT + 1];
    unsigned n = 0;
    for (; text && text[n] && n < SYSLOG_TEXT; n++) cut[n] = text[n] == 26 ? char(159) : text[n];
    cut[n] = 0;

    char call[8], line[160];
    who(call, sizeof call);
    int len = snprintf(line, sizeof line, "%s %6s: %s\r\n", datestr(utctime(), 11), call, cut);
    if (len < 0) return;
    if (unsigned(len) >= sizeof line) len = sizeof line - 1;

    if (par.tracelevel == 0) append_line("trace/syslog_r.vmr", line, size_t(len));
    if (level != 0) append_line("trace/syslog.vmr", line, size_t(len));
}

} // namespace vm
