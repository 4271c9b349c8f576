// output.cpp — character output to the user: paging with the "+?>" prompt,
// line ends per channel kind, frames cut at the packet length, the byte
// counter and the copy for a task that monitors this one.
#include "commands/output.h"

#include "commands/channel.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/hooks.h"
#include "kernel/sema.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <unistd.h>

namespace vm {

namespace {

constexpr int PUTF_BUF = 260;
constexpr int PUTF_MAX = 257;          // longer results are reported
constexpr int MAXFRAME = 256;          // framechars holds one byte's worth

int outkind() {
    const tcb* t = curtcb();
    return t ? t->outkind : IO_WINDOW;   // outside the tasks: the console
}

// The packet length of the current frame: the user's, else the box's; 0 none.
int frame_limit(const session_t* s) {
    int limit = s && s->user.paclen ? s->user.paclen : par.paclen;
    if (limit < 0) limit = 0;
    return limit > MAXFRAME ? MAXFRAME : limit;
}

// The page prompt; the answer decides how the output goes on.
void pageprompt(session_t* s) {
    for (const char* p = "+?>"; *p; ++p) outraw(*p);
    flushout();
    char answer[8];
    if (!inputline(answer, 3, 1)) answer[0] = 0;
    s->linecount = 0;
    const int c = std::toupper(static_cast<unsigned char>(answer[0]));
    if (c == 0 || c == ' ') return;
    if (c == 'B' || c == 'Q') {
        ++s->stopcount;
        s->quit = 1;
    } else if (c == 'C') {
        s->nopaging = 1;
    } else {
        ++s->stopcount;
    }
}

// A line typed while output runs stops it.
void linestop(session_t* s) {
    if (inputstatus() == 13 && s->stopcount == 0) s->stopcount = 1;
}

// Paging is for a user who reads along; output into a file never waits for
// an answer (it would take it from the input file).
bool interactive(int kind) { return kind == IO_WINDOW || kind == IO_LINK; }

void endofline() {
    session_t* s = cursession();
    if (!s) return;
    const user_t* u = curuser();
    const int kind = outkind();
    if (u && u->lines && !s->nopaging && interactive(kind)) {
        if (++s->linecount >= u->lines) {
            pageprompt(s);
            return;
        }
    }
    linestop(s);
}

void putlong(const char* format, va_list ap, int len) {
    std::unique_ptr<char[]> text(new (std::nothrow) char[std::size_t(len) + 1]);
    if (!text) return;
    std::vsnprintf(text.get(), std::size_t(len) + 1, format, ap);
    trace(2, "putf", "long %.80s", text.get());
    putstr(text.get());
}

} // namespace

void putf(const char* format, ...) {
    if (!format) return;
    char buf[PUTF_BUF];
    va_list ap, again;
    va_start(ap, format);
    va_copy(again, ap);
    const int len = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (len > PUTF_MAX) putlong(format, again, len);
    else if (len > 0) putstr(buf);
    va_end(again);
}

void putstr(const char* text) {
    if (!text) return;
    for (const char* p = text; *p; ++p) outchar(static_cast<unsigned char>(*p));
}

void outchar(int c) {
    c &= 0xFF;
    if (c == '\r') return;
    if (c == '\n') {
        endofline();
        if (outkind() == IO_LINK) c = '\r';
    }
    outraw(c);
}

void outraw(int c) {
    c &= 0xFF;
    tcb* t = curtcb();
    session_t* s = cursession();
    const int kind = outkind();
    switch (kind) {
    case IO_WINDOW:
        window_channel.put(c);
        break;
    case IO_LINK:
        link_channel.put(t->channel, c);
        if (s) {
            const int limit = frame_limit(s);
            const int count = s->framechars + 1;
            if (limit && count >= limit) flushout();
            else s->framechars = std::uint8_t(count);
        }
        break;
    case IO_FILE:
        if (s) {
            const int fd = s_fd(s->outfile);
            const char byte = char(c);
            if (fd >= 0 && ::write(fd, &byte, 1) != 1) trace(2, "outraw", "write errno=%d", errno);
        }
        break;
    default:
        break;
    }
    if (s) ++s->txbytes;
    // The watcher's screen wants line feeds, also from a radio channel.
    if (t && t->monitor) monitor_put(kind == IO_LINK && c == '\r' ? '\n' : char(c));
}

void flushout() {
    const tcb* t = curtcb();
    switch (outkind()) {
    case IO_WINDOW:
        window_channel.flush();
        break;
    case IO_LINK:
        link_channel.flush(t->channel);
        if (session_t* s = cursession()) s->framechars = 0;
        break;
    default:
        break;
    }
}

void putlf() {
    const user_t* u = curuser();
    if (!u || u->lf >= 6) return;          // 6 is the stored -1: no empty lines
    for (int i = 0; i < u->lf; ++i) outchar('\n');
}

namespace {
void hook_output(const char* text) { putstr(text); }
int hook_aborted() { return stoptest(); }
// Kernel texts fall back on their own wording when no language exists yet.
const char* hook_msg(int n) {
    const user_t* u = curuser();
    if (lang_lookup(u ? u->speech : "") < 0) return nullptr;
    return ms(n);
}
} // namespace

// A zeroed or cloned session holds handle 0, a valid handle: a new session
// starts with no input or output file of its own.
static void init_session_files(session_t* s) {
    s->infile = s->outfile = s->savedinfile = -1;
}

void output_install() {
    hooks.session_init = init_session_files;
    hooks.output = hook_output;
    hooks.aborted = hook_aborted;
    hooks.msg = hook_msg;
}

} // namespace vm
