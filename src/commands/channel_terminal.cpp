// channel_terminal.cpp — the channel tables as they stand before the desktop
// and the link layer take over: the console window is the process's terminal,
// and a link channel is a radio port without driver.
//
// stdin is never switched to non-blocking mode (its open file description is
// shared with the shell that started the box): a task polls it through
// wait_fd and reads only what poll() reports as there. End of file or an
// error marks stdin unusable, and from then on the window has no keys.
#include "commands/channel.h"

#include "kernel/iowait.h"
#include "kernel/task.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace vm {

namespace {

constexpr unsigned KEYWAIT_MS = 1000;     // one poll of a waiting task
constexpr unsigned NOKEYS_MS = 5000;      // sleep of a task waiting on no stdin

struct keybuffer {
    unsigned char bytes[256];
    int rd = 0, wr = 0;
    bool dead = false;                    // stdin gave EOF or an error
} keys;

// Reads what stdin has right now, without blocking.
void fill_keys() {
    if (keys.dead || keys.rd < keys.wr) return;
    keys.rd = keys.wr = 0;
    pollfd p{0, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return;
    if (p.revents & (POLLNVAL | POLLERR)) {
        keys.dead = true;
        return;
    }
    const ssize_t n = ::read(0, keys.bytes, sizeof keys.bytes);
    if (n > 0) keys.wr = int(n);
    else if (n == 0 || (errno != EAGAIN && errno != EINTR)) keys.dead = true;
}

// A terminal sends LF for Enter; the box expects the CR of the keyboard.
int keycode(unsigned char c) { return c == '\n' ? '\r' : c; }

void term_put(int c) { std::fputc(c, stdout); }

int term_keywaiting() {
    for (;;) {
        fill_keys();
        if (keys.rd >= keys.wr) return 0;
        if (keys.bytes[keys.rd]) return keycode(keys.bytes[keys.rd]);
        ++keys.rd;                        // a NUL byte is no key
    }
}

int term_getkey() {
    for (;;) {
        if (const int k = term_keywaiting()) {
            ++keys.rd;
            return k;
        }
        std::fflush(stdout);
        if (keys.dead) {
            if (wdelay(NOKEYS_MS)) return 0;   // no task to wait in: nothing to read
            continue;
        }
        if (wait_fd(0, POLLIN, KEYWAIT_MS) < 0) return 0;
    }
}

void term_flush() { std::fflush(stdout); }

// The terminal echoes and edits the line itself; a secret line is read with
// its echo switched off.
struct noecho {
    termios saved{};
    bool active = false;
    explicit noecho(bool want) {
        if (!want || !isatty(0) || tcgetattr(0, &saved) < 0) return;
        termios t = saved;
        t.c_lflag &= ~tcflag_t(ECHO);
        active = tcsetattr(0, TCSANOW, &t) == 0;
    }
    ~noecho() {
        if (active) tcsetattr(0, TCSANOW, &saved);
    }
    noecho(const noecho&) = delete;
    noecho& operator=(const noecho&) = delete;
};

int term_readline(char* buf, int max, int keepend, int echo) {
    const int limit = keepend ? max - 1 : max;
    int n = 0;
    {
        noecho quiet(!echo);
        std::fflush(stdout);
        for (;;) {
            const int c = term_getkey() & 0xFF;
            if (c == '\r' || c == 0) break;   // 0: no key can come
            if (n < limit) buf[n++] = char(c);
        }
    }
    if (!echo) term_put('\n');
    if (keepend && max > 0) buf[n++] = '\n';
    buf[n] = 0;
    return n;
}

void nd_put(int, int) {}
void nd_flush(int) {}
int nd_get(int) {
    wdelay(341);
    return '\r';
}
int nd_status(int) { return 0; }
int nd_waiting(int) { return 0; }
int nd_room(int) { return 1; }

} // namespace

window_ops terminal_window() {
    return window_ops{term_put, term_getkey, term_keywaiting, term_flush, term_readline};
}

link_ops nodriver_link() {
    return link_ops{nd_put, nd_flush, nd_get, nd_status, nd_waiting, nd_room};
}

// Constant-initialised: usable by any static initialiser.
window_ops window_channel{term_put, term_getkey, term_keywaiting, term_flush, term_readline};
link_ops link_channel{nd_put, nd_flush, nd_get, nd_status, nd_waiting, nd_room};

int window_readkeys(char* buf, int max, int keepend, int echo) {
    const int limit = keepend ? max - 1 : max;
    int n = 0;
    for (;;) {
        const int key = window_channel.getkey();
        if (key == 0) break;                  // no key can come
        const int c = key & 0xFF;
        if (c == 0) continue;                 // a cursor or function key
        if (c == '\r' || c == '\n') break;
        if (c == 8 || c == 127) {
            if (n > 0) {
                --n;
                if (echo) {
                    window_channel.put(8);
                    window_channel.put(' ');
                    window_channel.put(8);
                }
            }
            continue;
        }
        if (n >= limit) continue;
        buf[n++] = char(c);
        if (echo) window_channel.put(c);
    }
    window_channel.put('\n');
    if (keepend && max > 0) buf[n++] = '\n';
    buf[n] = 0;
    return n;
}

} // namespace vm
