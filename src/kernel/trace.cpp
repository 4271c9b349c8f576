// trace.cpp — the one diagnostics routine of the box.
//
// Everything up to the console ring runs without yielding, so a trace line
// reaches the files whole. While the box stops, the output is skipped but a
// level-3 trace still ends its task and a level-4 trace still ends the
// program: callers rely on neither returning.
#include "kernel/trace.h"

#include "commands/session.h"
#include "kernel/box.h"
#include "kernel/task.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vm {

namespace {

constexpr unsigned TRACE_MSG = 256;      // the formatted message
constexpr unsigned TRACE_OVERFLOW = 149; // longer messages are reported
constexpr unsigned TRACE_CUT = 79;       // message part of the trace line
constexpr unsigned TRACE_NAME = 64;      // operation names are far shorter
constexpr unsigned TRACE_LINE = 160;

char last[TRACE_LINE] = "";

char letter_of(int level) {
    return level >= 0 && level <= 4 ? "RLSFA"[level] : ' ';
}

void to_ring(const char* line) {
    tracering_claim();
    tracering_put('\n');
    for (const char* p = line + 1; *p; p++) tracering_put(*p);
    tracering_release();
}

// The "terminated" line shows the input line; it passes the masker like the
// command log, so a password typed there never reaches the logs.
void trace_terminated() {
    const session_t* s = cursession();
    const tcb* t = curtcb();
    if (!s || !t) return;
    char input[sizeof t->inputline + 1];
    snprintf(input, sizeof input, "%.*s", int(sizeof t->inputline), t->inputline);
    char masked[sizeof input];
    maskcmd(input, masked, sizeof masked);
    trace(2, "terminated", "%d:%.*s \"%.30s\"", tasknum(), int(sizeof s->usercall), s->usercall,
          masked);
}

} // namespace

const char* lasttrace() { return last; }

void trace(int level, const char* name, const char* format, ...) {
    char msg[TRACE_MSG];
    va_list ap;
    va_start(ap, format);
    vsnprintf(msg, sizeof msg, format ? format : "", ap);
    va_end(ap);

    char line[TRACE_LINE];
    bool overflow = strlen(msg) > TRACE_OVERFLOW;
    char letter[2] = {letter_of(level), 0};
    snprintf(line, sizeof line, "#%s %.*s: %.*s", letter, int(TRACE_NAME), name ? name : "",
             int(TRACE_CUT), msg);

    if (!box.stop) {
        if (overflow) syslog("trace overflow", 2);
        syslog(line, level);
        snprintf(last, sizeof last, "%s", line);
        if (!box.shutdown_req) to_ring(line);
    }

    if (level == 4) {
        snprintf(box.fatal, sizeof box.fatal, "%.58s", line + 3);
        fatal_exit(1);
    }
    if (level == 3) {
        trace_terminated();
        if (curtcb()) t_exit();
    }
}

} // namespace vm
