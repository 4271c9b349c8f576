// l2_config.cpp — reading "l2ports.vmr" (format in l2_config.h); a missing file
// is created with a terminal port and a link port on the loopback address.
#include "link/l2_config.h"

#include "link/l2_addr.h"

#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/trace.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace vm::l2 {

namespace {

// Turns the text of the port file into port_cfg entries. load_ports reads line by line, writing
// the default text below first if the file cannot be opened, and gives each line to
// parse_port_line, which splits it into words and branches on the first one; kiss lines go on to
// parse_kiss_words. The line parsers fill a local port_cfg and copy it to out only on success, so
// a bad line costs that line alone and leaves no half-filled entry.
const char* const DEFAULT_PORTS =
    "; l2ports.vmr - the layer-2 ports of the box, one per line\n"
    ";   tcp ADDR:PORT telnet                    terminal logins (call sign and terminal password)\n"
    ";   tcp ADDR:PORT link                      a local node or gateway (loopback addresses only)\n"
    ";   route CALL tcp ADDR:PORT [link|telnet]  outgoing connections to CALL\n"
    ";   kiss ADDR:PORT CALL [options]           AX.25 over a KISS TNC reached by TCP\n"
    ";   kiss serial DEVICE SPEED CALL [options] AX.25 over a KISS TNC on a serial line\n"
    ";   route CALL ax25 N                       outgoing connections to CALL on AX.25 port N\n"
    "tcp 127.0.0.1:6300 telnet\n"
    "tcp 127.0.0.1:6301 link\n";

// Returns nothing, so the parser joins it to the result with the comma operator: the reason is
// written first, then -1 is returned.
void seterr(char* err, unsigned size, const char* text) {
    std::snprintf(err, size, "%s", text);
}

} // namespace

int parse_hostport(const char* text, port_cfg& out) {
    // The last colon divides address and port, which keeps the colons within an IPv6 address out
    // of the way: "[::1]:6300" splits into "[::1]" and "6300".
    const char* colon = std::strrchr(text, ':');
    if (!colon || !colon[1]) return -1;
    char host[48];
    std::size_t hl = std::size_t(colon - text);
    const char* h = text;
    if (*h == '[') {
        if (hl < 2 || text[hl - 1] != ']') return -1;
        ++h;
        // Both brackets leave the count while h has skipped the first: "[::1]" has length 5, and 3
        // characters are copied.
        hl -= 2;
    }
    if (hl == 0 || hl >= sizeof host) return -1;
    std::memcpy(host, h, hl);
    host[hl] = 0;
    unsigned char buf[16];
    const bool v6 = *text == '[';
    // inet_pton takes numeric addresses only, so no name lookup can happen here. The bracket picks
    // the family, hence an IPv6 address without brackets or an IPv4 address within them is
    // refused.
    if (inet_pton(v6 ? AF_INET6 : AF_INET, host, buf) != 1) return -1;
    char* end = nullptr;
    const long port = std::strtol(colon + 1, &end, 10);
    // Port 0 passes; callers that connect out have to refuse it themselves.
    if (*end || port < 0 || port > 65535) return -1;
    // Written only after every check, so a failed call leaves out as it was.
    std::snprintf(out.host, sizeof out.host, "%s", host);
    out.tcpport = std::uint16_t(port);
    return 0;
}

bool host_is_loopback(const char* host) {
    unsigned char b[16];
    if (inet_pton(AF_INET, host, b) == 1) return b[0] == 127;
    if (inet_pton(AF_INET6, host, b) == 1) {
        static const unsigned char one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        return std::memcmp(b, one, 16) == 0;
    }
    return false;
}

int parse_port_line(const char* line, port_cfg& out, char* err, unsigned errsize) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%s", line);
    cut_at(buf, ';');
    cut_at(buf, '#');
    constexpr int MAXWORDS = 24;
    char w[MAXWORDS][64] = {};
    int n = 0;
    const char* rest = buf;
    while (n < MAXWORDS) {
        rest = getword(rest, w[n], sizeof w[n] - 1);
        if (!w[n][0]) break;
        ++n;
    }
    if (n == 0) return 0;
    // Text left after MAXWORDS words makes the line bad, so surplus options are not dropped
    // silently.
    if (*rest) return seterr(err, errsize, "too many words"), -1;
    if (!strcasecmp(w[0], "kiss")) return parse_kiss_words(w + 1, n - 1, out, err, errsize);
    port_cfg p;
    const char* hostport = nullptr;
    const char* style = nullptr;
    if (!strcasecmp(w[0], "tcp")) {
        if (n != 3) return seterr(err, errsize, "expected: tcp ADDR:PORT telnet|link"), -1;
        hostport = w[1];
        style = w[2];
    } else if (!strcasecmp(w[0], "route") && n == 4 && !strcasecmp(w[2], "ax25")) {
        // Only an ax25 route of exactly four words gets here. With another word count the next
        // branch refuses it, with a message naming both route forms.
        strupr_ascii(w[1]);
        if (!call_valid(w[1])) return seterr(err, errsize, "bad call sign"), -1;
        char* end = nullptr;
        const long port = std::strtol(w[3], &end, 10);
        // Comparing end with the start catches a word without digits, and *end catches trailing
        // characters such as "3x".
        if (*end || end == w[3] || port < 1 || port > MAXPORTS)
            return seterr(err, errsize, "expected: route CALL ax25 N (N 1..15)"), -1;
        p.kind = PK_AXROUTE;
        addr_from_text(p.call, w[1]);
        p.axport = int(port);
        out = p;
        return 1;
    } else if (!strcasecmp(w[0], "route")) {
        if (n < 4 || n > 5 || strcasecmp(w[2], "tcp"))
            return seterr(err, errsize, "expected: route CALL tcp ADDR:PORT [link|telnet] or route CALL ax25 N"), -1;
        strupr_ascii(w[1]);
        if (!call_valid(w[1])) return seterr(err, errsize, "bad call sign"), -1;
        addr_from_text(p.call, w[1]);
        p.kind = PK_ROUTE;
        hostport = w[3];
        // A route without a style word is a link.
        style = n == 5 ? w[4] : "link";
    } else {
        return seterr(err, errsize, "unknown port kind"), -1;
    }
    if (parse_hostport(hostport, p) < 0) return seterr(err, errsize, "bad address (numeric ADDR:PORT)"), -1;
    if (!strcasecmp(style, "telnet")) p.telnet = true;
    else if (strcasecmp(style, "link")) return seterr(err, errsize, "style must be telnet or link"), -1;
    // A tcp line still has PK_NONE here and gets its kind from the style; a route keeps PK_ROUTE
    // and carries the style in the telnet flag alone.
    if (p.kind != PK_ROUTE) {
        p.kind = p.telnet ? PK_TELNET : PK_LINK;
        // The loopback rule binds link listeners only: telnet ports may listen on other addresses,
        // and a link route may lead to another host.
        if (p.kind == PK_LINK && !host_is_loopback(p.host))
            return seterr(err, errsize, "a link port listens on a loopback address only"), -1;
    } else if (p.tcpport == 0) {
        // A route connects out, so the 0 that parse_hostport lets through is of no use here.
        return seterr(err, errsize, "a route needs a port number"), -1;
    }
    out = p;
    return 1;
}

int load_ports(port_cfg* out, int max) {
    FILE* f = s_fopen(PORTFILE, "srt");
    if (!f) {
        FILE* w = s_fopen(PORTFILE, "swt");
        if (w) {
            std::fputs(DEFAULT_PORTS, w);
            s_fclose(w);
            trace(1, "l2ports", "%s created", PORTFILE);
        }
        // The defaults are read back from the new file, so they take the same path through the
        // parser as edited lines. If this open fails too, the service gets no ports.
        f = s_fopen(PORTFILE, "srt");
        if (!f) {
            trace(2, "l2ports", "%s not readable", PORTFILE);
            return 0;
        }
    }
    char line[512];
    int n = 0, lineno = 0;
    while (std::fgets(line, sizeof line, f)) {
        ++lineno;
        cut_lineend(line);
        port_cfg p;
        char err[80];
        const int r = parse_port_line(line, p, err, sizeof err);
        if (r < 0) {
            trace(2, "l2ports", "line %d skipped: %s", lineno, err);
            continue;
        }
        if (r == 0) continue;
        // Reading goes on when the table is full, so each surplus port line is traced with its
        // number.
        if (n >= max) {
            trace(2, "l2ports", "line %d skipped: more than %d ports", lineno, max);
            continue;
        }
        // Set after parsing, because the parser replaces the whole entry and does not know the
        // line number.
        p.line = lineno;
        out[n++] = p;
    }
    s_fclose(f);
    return n;
}

} // namespace vm::l2
