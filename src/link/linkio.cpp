// linkio.cpp — character input and output on a link channel for the task
// that owns it, disconnecting, UI frames and the version text.
//
// Received bytes are read straight out of the service's current frame; the
// frame is released as soon as its last byte was taken. The transmit credit
// counts the bytes that may still be queued before the service must be asked
// for room again, so a full link holds up only the task writing to it.
#include "link/channel_table.h"
#include "link/link.h"

#include "commands/session.h"
#include "config/params.h"
#include "kernel/task.h"

#include <cstdio>
#include <cstring>

namespace vm {

namespace {

constexpr unsigned NODRIVER_MS = 341;   // a read without service: CR after this pause
constexpr unsigned ROOMWAIT_MS = 167;   // between room requests while the credit is spent
constexpr unsigned CHARWAIT_MS = 242;   // between tries while waiting for a character
constexpr unsigned DISCWAIT_MS = 244;   // between checks while a disconnect completes
constexpr std::size_t UIMAX = 256;      // data bytes of one UI frame

chan_t* linked(int channel) {
    chan_t* c = chan_get(channel);
    return c && c->handle ? c : nullptr;
}

void release_frame(chan_t& c) {
    l2::control(l2::LC_FRAME_DONE, c.handle);
    c.frame = nullptr;
    c.readpos = 0;
}

// The next byte of the received frames, -1 when none is there. The frame is
// asked for again each time: the service keeps it in front until released,
// and a handle whose link was recycled answers null instead of stale memory.
int take(chan_t& c) {
    for (;;) {
        c.frame = l2::next_frame(c.handle);
        if (!c.frame) {
            c.readpos = 0;
            return -1;
        }
        if (c.readpos < c.frame->len) {
            const int b = c.frame->data[c.readpos++];
            if (c.readpos >= c.frame->len) release_frame(c);
            return b;
        }
        release_frame(c);
    }
}

} // namespace

int tnc_getc(int channel) {
    if (!tncports) {
        wdelay(NODRIVER_MS);
        return '\r';
    }
    chan_t* c = linked(channel);
    if (!c) return -1;
    if (c->ahead_valid) {
        c->ahead_valid = false;
        c->after_cr = c->ahead == '\r';
        return c->ahead;
    }
    const int b = take(*c);
    c->after_cr = b == '\r';
    // Nothing more has come, so the reader is about to wait: what it queued
    // goes out first. A line reader decides to flush before it skips the LF
    // of a CR LF, and would otherwise hold its answer until the next line.
    if (b < 0 && c->pending) tnc_flush(channel);
    return b;
}

int tnc_status(int channel) {
    chan_t* c = tncports ? linked(channel) : nullptr;
    if (!c) return 0;
    if (!c->ahead_valid) {
        int b = take(*c);
        // The LF of a CR LF line end is no typed-ahead input: the line reader
        // skips it, and counting it would suppress the next prompt.
        if (b == '\n' && c->after_cr) {
            c->after_cr = false;
            b = take(*c);
        }
        if (b < 0) return 0;
        c->ahead = std::uint8_t(b);
        c->ahead_valid = true;
    }
    return c->ahead == '\r' ? 13 : 1;
}

int tnc_waiting(int channel) {
    chan_t* c = tncports ? linked(channel) : nullptr;
    if (!c) return 0;
    return c->ahead_valid || l2::next_frame(c->handle) != nullptr;
}

int tnc_room(int channel) {
    chan_t* c = tncports ? linked(channel) : nullptr;
    if (!c) return 1;
    return c->credit > 0 || l2::room256(c->handle);
}

void tnc_putc(int channel, int byte) {
    chan_t* c = tncports ? linked(channel) : nullptr;
    if (!c) return;
    const int h = c->handle;
    c->pending = 1;
    while (!c->credit) {
        if (l2::room256(h)) {
            c->credit = TXCREDIT;
            break;
        }
        // A task that cannot sleep (locked, or being killed) queues anyway:
        // the service holds the bytes rather than the box losing them.
        if (wdelay(ROOMWAIT_MS)) break;
        if (c->handle != h) return;     // the link ended and the channel moved on meanwhile
    }
    l2::queue_byte(h, std::uint8_t(byte));
    if (c->credit) --c->credit;
}

void tnc_flush(int channel) {
    const tcb* t = curtcb();
    session_t* s = cursession();
    if (s && t && t->channel == channel) s->framechars = 0;
    chan_t* c = tncports ? linked(channel) : nullptr;
    if (!c) return;
    c->pending = 0;
    c->credit = 0;
    l2::control(l2::LC_SEND, c->handle);
}

int tnc_waitc() {
    const tcb* t = curtcb();
    if (!t) return -1;
    for (;;) {
        const int b = tnc_getc(t->channel);
        if (b >= 0) return b;
        if (wdelay(CHARWAIT_MS)) return -1;
        if (!t->channel) return -1;      // the link was taken away while we slept
    }
}

int tnc_getline(char* buf, int len, int flag) {
    const tcb* t = curtcb();
    const int max = len < 0 ? -len : len;
    int n = 0;
    if (t && !tnc_waiting(t->channel)) tnc_flush(t->channel);
    while (n < max) {
        const int c = tnc_waitc();
        if (c < 0) break;
        if (c == '\n' || c == 0) continue;
        if (len < 0 && flag && c == ';') break;
        if (c == '\r') {
            if (!flag) buf[n++] = '\n';
            break;
        }
        buf[n++] = char(c);
    }
    buf[n] = 0;
    return n;
}

void tnc_disconnect(int channel, int wait) {
    chan_t* c = tncports ? linked(channel) : nullptr;
    if (!c) return;
    const int h = c->handle;
    l2::control(l2::LC_DISCONNECT, h);
    if (!wait) return;
    c->state = CH_CLOSING;
    while (!link_gone(l2::link_state(h)))
        if (wdelay(DISCWAIT_MS)) break;
    if (c->handle == h) {
        l2::control(l2::LC_RELEASE, h);
        chan_reset(*c);
    }
    // The channel may be handed to the next link at once: it is no longer ours.
    if (tcb* t = curtcb(); t && t->channel == channel) t->channel = 0;
}

const char* tnc_owncall(int channel, char* out) {
    out[0] = 0;
    const chan_t* c = tncports ? linked(channel) : nullptr;
    const l2::conninfo* ci = c ? l2::info(c->handle) : nullptr;
    if (ci) l2::addr_text(ci->local, out);
    return out;
}

void tnc_drain(int channel) {
    chan_t* c = tncports ? linked(channel) : nullptr;
    if (!c) return;
    c->ahead_valid = false;
    while (take(*c) >= 0) {
    }
}

void tnc_useio() {
    tcb* t = curtcb();
    if (!t) return;
    t->inkind = t->outkind = IO_LINK;
    if (chan_t* c = chan_get(t->channel); c && c->state == CH_OUTGOING) c->state = CH_USER;
}

void tnc_sendui(const char* dest, const char* text) {
    if (!tncports || !dest) return;
    const char* own = par.mycall[0][0] ? par.mycall[0] : par.boxcall;
    char path[80];
    std::snprintf(path, sizeof path, "%s", dest);
    for (char* p = path; *p; ++p)
        if (*p == ',') *p = ' ';
    l2::addrblock a;
    l2::make_address(a, own, path);
    l2::frameblock f{};
    f.dest = a.dest;
    f.source = a.source;
    f.ndigi = a.ndigi;
    for (int i = 0; i < a.ndigi && i < l2::MAXDIGI; ++i) f.digi[i] = a.digi[i];
    f.boxbuilt = 1;
    f.pid = 0xF0;
    f.type = l2::FT_UI;
    f.command = 1;
    f.pf = 0;
    f.transmitted = 1;
    // Radio lines end with CR; a frame carries at most UIMAX bytes.
    std::uint8_t data[UIMAX];
    std::size_t n = 0;
    for (const char* p = text ? text : ""; *p && n < sizeof data; ++p)
        data[n++] = *p == '\n' ? '\r' : std::uint8_t(*p);
    f.len = std::uint16_t(n);
    f.data = data;
    l2::send_ui(f);
}

const char* tnc_version() {
    static char text[80];
    if (!tncports) return "-\n";
    // The service has no reduced variant: it reports as the full one.
    std::snprintf(text, sizeof text, "L2 V%s %s\n", l2::version(), "digi");
    return text;
}

const char* tnc_l2text() {
    static char text[80];
    std::snprintf(text, sizeof text, "%s", tnc_version());
    if (char* nl = std::strchr(text, '\n')) *nl = 0;
    return text;
}

void tnc_shellnotify() {
    if (!tncports) return;
    for (int i = 1; i <= MAXCHAN; ++i)
        if (chans[i].state != CH_FREE && chans[i].handle) l2::control(l2::LC_SHELL, chans[i].handle);
}

int tnc_freechannels() { return FREECHANNELS; }

} // namespace vm
