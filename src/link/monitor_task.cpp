// monitor_task.cpp — the frame monitor: the "Monitor" window's task showing
// every frame the service reports, the text form of one frame, and the TNC
// command that switches the monitor on for a port or all ports.
//
// Frame line: "\n" T/R, port, source, "/digi" ('*' once repeated), ">dest>",
// type ("I%d%d", "RR%d", "UI" ...), ",P" ",C" ",F" or ",R", ",%02X" PID for I
// and UI, ",DAMA"; then the data on the next line (BEL as '#', CR as a line
// end, a final CR not repeated), " <TCP/IP>" for IP frames, or
// "\n<BIN %d Bytes>" instead of binary data.
#include "link/channel_table.h"
#include "link/link.h"

#include "commands/keyword.h"
#include "commands/output.h"
#include "kernel/box.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cstdarg>
#include <cstdio>

namespace vm {

monreq_t monreq;

namespace {

constexpr unsigned START_MS = 1345;
constexpr unsigned NOFRAME_MS = 279;
constexpr unsigned MONOFF_MS = 299;
constexpr unsigned NODRIVER_MS = 548;
constexpr int MONMODE_ON = 3;
constexpr int IPSKIP = 40;              // IP frames: the headers are not shown
constexpr int BINPROBE = 40;            // bytes looked at for the binary test
constexpr int BINLIMIT = 10;            // more unprintable ones than this: binary
constexpr int MONTEXT = 1600;           // one frame as text

// Appends to a bounded text; what does not fit is dropped.
struct textbuf {
    char* out;
    unsigned size;
    unsigned len = 0;
    void put(char c) {
        if (len + 1 < size) out[len++] = c;
        out[len < size ? len : size - 1] = 0;
    }
    void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char tmp[64];
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(tmp, sizeof tmp, format, ap);
        va_end(ap);
        for (const char* p = tmp; *p; ++p) put(*p);
    }
};

const char* typetext(const l2::frameblock& f, char* buf, unsigned size) {
    switch (f.type) {
    case l2::FT_I: std::snprintf(buf, size, "I%d%d", f.nr, f.ns); break;
    case l2::FT_RR: std::snprintf(buf, size, "RR%d", f.nr); break;
    case l2::FT_RNR: std::snprintf(buf, size, "RNR%d", f.nr); break;
    case l2::FT_REJ: std::snprintf(buf, size, "REJ%d", f.nr); break;
    case l2::FT_SABM: return "SABM";
    case l2::FT_DISC: return "DISC";
    case l2::FT_DM: return "DM";
    case l2::FT_UA: return "UA";
    case l2::FT_FRMR: return "FRMR";
    case l2::FT_UI: return "UI";
    // Frame kinds of AX.25 2.2 ports that the driver's list lacks.
    case l2::FT_SABME: return "SABME";
    case l2::FT_SREJ: std::snprintf(buf, size, "SREJ%d", f.nr); break;
    case l2::FT_XID: return "XID";
    case l2::FT_TEST: return "TEST";
    default: return "??";
    }
    return buf;
}

bool binary(const std::uint8_t* d, int len) {
    if (len <= BINPROBE) return false;
    int odd = 0;
    for (int i = 0; i < BINPROBE; ++i)
        if (d[i] < 32 || d[i] > 122) ++odd;
    return odd > BINLIMIT;
}

void data_lines(textbuf& t, const std::uint8_t* d, int len) {
    if (len > 0 && d[len - 1] == '\r') --len;     // the next frame's line start ends it
    if (len <= 0) return;
    t.put('\n');
    for (int i = 0; i < len; ++i) {
        const std::uint8_t c = d[i];
        t.put(c == 7 ? '#' : c == '\r' ? '\n' : char(c));
    }
}

void put_text(const char* text, int len) {
    for (int i = 0; i < len; ++i) outchar(static_cast<unsigned char>(text[i]));
}

} // namespace

int monformat(const l2::frameblock& f, char* out, unsigned size) {
    if (!out || !size) return 0;
    out[0] = 0;
    textbuf t{out, size};
    char call[12];
    l2::addr_text(f.source, call);
    t.add("\n%c%d %s", f.transmitted ? 'T' : 'R', f.port, call);
    const int ndigi = f.ndigi > l2::MAXDIGI ? l2::MAXDIGI : f.ndigi;
    for (int i = 0; i < ndigi; ++i) {
        l2::addr_text(f.digi[i], call);
        t.add("/%s%s", call, i < f.repeated ? "*" : "");
    }
    l2::addr_text(f.dest, call);
    t.add(">%s>", call);
    char type[12];
    t.add("%s", typetext(f, type, sizeof type));
    t.add("%s", f.command ? (f.pf ? ",P" : ",C") : (f.pf ? ",F" : ",R"));
    const bool info = f.type == l2::FT_I || f.type == l2::FT_UI;
    if (info) t.add(",%02X", f.pid);
    if (f.dama) t.add(",DAMA");
    const std::uint8_t* d = f.data;
    const int len = d ? f.len : 0;
    if (info && (f.pid == 0xCC || f.pid == 0xCD)) {
        t.add(" <TCP/IP>");
        if (len > IPSKIP) data_lines(t, d + IPSKIP, len - IPSKIP);
    } else if (binary(d, len)) {
        t.add("\n<BIN %d Bytes>", len);
    } else {
        data_lines(t, d, len);
    }
    return int(t.len);
}

void monitor_task(char*) {
    setfuncname("monitor");
    monreq = monreq_t{};
    bool started = false;
    std::uint16_t startmask = 0;
    wdelay(START_MS);
    while (!box.shutdown_req) {
        if (!tncports) {
            wdelay(NODRIVER_MS);
            continue;
        }
        const bool tracing = monreq.mode == MONMODE_ON;
        if (started && !tracing) {
            l2::monitor_off();
            started = false;
        }
        // A new port mask takes effect at once: the monitor is started afresh.
        if (tracing && (!started || !l2::monitor_running() || startmask != monreq.mask)) {
            startmask = monreq.mask;
            l2::monitor_on(startmask);
            started = true;
        }
        if (!started) {
            wdelay(MONOFF_MS);
            continue;
        }
        const l2::frameblock* f = l2::monitor_next();
        if (!f) {
            wdelay(NOFRAME_MS);
            continue;
        }
        char text[MONTEXT];
        const int len = monformat(*f, text, sizeof text);
        l2::monitor_done();
        put_text(text, len);
        flushout();
        wait_event(EV_YIELD);
    }
    if (started && tncports && l2::monitor_running()) l2::monitor_off();
    if (!tncports) {
        // No login daemon ends the box without a layer-2 service.
        trace(1, "l2sim", "stop V1.07b3 DOS (%s)", box.reason);
        box.stop = true;
    }
}

void tnccommand(char* args) {
    setfuncname("tnccommand");
    static const char* const keys[] = {"TRACE", "TXDELAY", "MODE", nullptr};
    char* line = args ? args : const_cast<char*>("");
    line += skip_blanks(line);
    if (findkeyword(keys, line, 1) != 1) {
        putf("Syntax: tnc trace <value>\n");
        return;
    }
    line += skip_blanks(line);
    const long n = *line >= '0' && *line <= '9' ? nextnumber(line) : -1;
    if (*line == '-') {
        monreq.mask = 0xFFFF;
    } else if (n >= 0 && n < 16) {
        monreq.mask = std::uint16_t(1u << n);
    } else {
        monreq.mode = 0;
        putf("TRACE off\n");
        return;
    }
    monreq.mode = MONMODE_ON;
    putf("TRACE 0x%04X\n", monreq.mask);
}

} // namespace vm
