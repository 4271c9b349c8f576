// input.cpp — what the user types: single characters and lines from the
// task's input kind (console window, link channel, input file), the input
// tests, and the yes/no question and stop test built on them.
#include "commands/output.h"

#include "commands/channel.h"
#include "commands/session.h"
#include "kernel/sema.h"
#include "kernel/systime.h"
#include "kernel/task.h"

#include <cctype>
#include <cstring>
#include <unistd.h>

namespace vm {

namespace {

constexpr unsigned LINKWAIT_MS = 242;   // between tries while a link has nothing
constexpr int FILECHUNK = 256;

int inkind() {
    const tcb* t = curtcb();
    return t ? t->inkind : IO_WINDOW;
}

// The next byte of the link, waiting for it; -1 when the task cannot wait.
int link_wait(int channel) {
    for (;;) {
        const int c = link_channel.get(channel);
        if (c >= 0) return c;
        if (wdelay(LINKWAIT_MS)) return -1;
    }
}

// A line from the link: LF and NUL are skipped, CR ends the line (kept as LF
// when the caller wants the line end), and with `semicolon` a ';' ends it too.
int link_line(int channel, char* buf, int max, int strip, bool semicolon) {
    if (!link_channel.waiting(channel)) flushout();
    const int limit = strip ? max : max - 1;
    int n = 0;
    while (n < limit) {
        const int c = link_wait(channel);
        if (c < 0) break;
        if (c == '\n' || c == 0) continue;
        if (semicolon && c == ';') break;
        if (c == '\r') {
            if (!strip) buf[n++] = '\n';
            break;
        }
        buf[n++] = char(c);
    }
    buf[n] = 0;
    return n;
}

// The input file has ended (or was never there): back to the previous kind.
void file_ended(session_t* s, tcb* t) {
    if (t->inkind == IO_FILE && s->infile >= 0) s_close(s->infile);
    s->infile = -1;
    t->inkind = s->previnkind != IO_FILE ? s->previnkind : IO_NONE;
}

// A line of the input file; LF ends it, a CR before the LF goes with it.
// -1 at the end of the file. The descriptor is left right behind the line.
int file_line(int fd, char* buf, int max, int strip) {
    const int limit = strip ? max : max - 1;
    buf[0] = 0;
    if (limit <= 0) return 0;
    int n = 0;
    bool any = false, ended = false;
    while (!ended && n < limit) {
        char chunk[FILECHUNK];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0) break;
        any = true;
        ssize_t i = 0;
        for (; i < got && n < limit; ++i) {
            if (chunk[i] == '\n') {
                ended = true;
                ++i;
                break;
            }
            buf[n++] = chunk[i];
        }
        if (i < got) ::lseek(fd, -(got - i), SEEK_CUR);
    }
    if (!any) return -1;
    if (ended && n > 0 && buf[n - 1] == '\r') --n;
    if (ended && !strip) buf[n++] = '\n';
    buf[n] = 0;
    return n;
}

// No input channel: an empty line, and a pending output file is closed.
void none_line(session_t* s, tcb* t, char* buf) {
    buf[0] = 0;
    if (!s || !t || t->outkind != IO_FILE) return;
    if (s->outfile >= 0) s_close(s->outfile);
    s->outfile = -1;
    t->inkind = s->previnkind;
    t->outkind = s->prevoutkind;
}

void to_monitor(const char* line) {
    const tcb* t = curtcb();
    if (!t || !t->monitor) return;
    std::size_t n = std::strlen(line);
    for (std::size_t i = 0; i < n; ++i) monitor_put(line[i]);
    if (!n || line[n - 1] != '\n') monitor_put('\n');
}

int read_line(char* buf, int max, int strip, bool secret) {
    if (!buf) return 0;
    const bool semicolon = max < 0 && strip;
    if (max < 0) max = -max;
    buf[0] = 0;
    session_t* s = cursession();
    tcb* t = curtcb();
    if (s) {
        s->stopcount = 0;
        s->linecount = 0;
    }
    t_unlock(1);
    int len = 0;
    switch (inkind()) {
    case IO_WINDOW:
        len = window_channel.readline(buf, max, !strip, !secret);
        break;
    case IO_LINK:
        len = link_line(t->channel, buf, max, strip, semicolon);
        break;
    case IO_FILE: {
        const int fd = s ? s_fd(s->infile) : -1;
        len = fd >= 0 ? file_line(fd, buf, max, strip) : -1;
        if (len < 0) {
            buf[0] = 0;
            if (s) file_ended(s, t);
            return 0;
        }
        break;
    }
    default:
        none_line(s, t, buf);
        break;
    }
    if (s) s->rxbytes += len + 1;
    if (t) t->lastinput = utctime();
    if (!secret) to_monitor(buf);
    return 1;
}

// Keeps the task's recorded input line blank for a scope.
class blank_inputline {
public:
    blank_inputline() : _t(curtcb()) {
        if (!_t) return;
        std::memcpy(_saved, _t->inputline, sizeof _saved);
        std::memset(_t->inputline, 0, sizeof _t->inputline);
    }
    ~blank_inputline() {
        if (_t && tcbof(_t->tid) == _t) std::memcpy(_t->inputline, _saved, sizeof _saved);
    }
    blank_inputline(const blank_inputline&) = delete;
    blank_inputline& operator=(const blank_inputline&) = delete;
private:
    tcb* _t;
    char _saved[sizeof tcb::inputline];
};

} // namespace

int inputline(char* buf, int max, int strip) { return read_line(buf, max, strip, false); }

int inputline_secret(char* buf, int max, int strip) {
    blank_inputline blank;
    return read_line(buf, max, strip, true);
}

int inchar() {
    tcb* t = curtcb();
    session_t* s = cursession();
    int c;
    switch (inkind()) {
    case IO_WINDOW:
        c = window_channel.getkey() & 0xFF;
        break;
    case IO_LINK:
        c = link_wait(t->channel);
        break;
    case IO_FILE: {
        const int fd = s ? s_fd(s->infile) : -1;
        unsigned char byte = 0;
        c = fd >= 0 && ::read(fd, &byte, 1) == 1 ? byte : -1;
        break;
    }
    default:
        return 0;
    }
    if (c < 0) return c;
    if (s) ++s->rxbytes;
    if (t && t->monitor) monitor_put(char(c));
    return c;
}

int inputstatus() {
    const tcb* t = curtcb();
    switch (inkind()) {
    case IO_NONE:
    case IO_FILE:
        return 1;
    case IO_WINDOW:
        return window_channel.keywaiting();
    case IO_LINK:
        return link_channel.status(t->channel);
    default:
        return 0;
    }
}

int inputready() {
    const tcb* t = curtcb();
    switch (inkind()) {
    case IO_WINDOW:
    case IO_FILE:
        return 1;
    case IO_LINK:
        return link_channel.waiting(t->channel) ? 1 : 0;
    default:
        return 0;
    }
}

int yesno(const char* question) {
    putm(155, question ? question : "");
    char answer[8];
    if (!inputline(answer, 4, 1)) answer[0] = 0;
    putstr("\n");
    const int c = std::toupper(static_cast<unsigned char>(answer[0]));
    // The question may offer its own letter for yes: "(S/N)".
    const char* open = std::strchr(ms(155), '(');
    const int own = open ? std::toupper(static_cast<unsigned char>(open[1])) : 0;
    if (c == 'Y' || c == 'J' || c == 'O' || (own && c == own)) return 1;
    if (c == 'N') return 0;
    return -1;
}

int stoptest() {
    wait_event(EV_YIELD);
    session_t* s = cursession();
    if (!s) return 0;
    if (s->stopcount == 0 && inputstatus() == 13) s->stopcount = 1;
    if (s->stopcount == 1) {
        putm(156);
        s->stopcount = 2;
    }
    return s->stopcount;
}

} // namespace vm
