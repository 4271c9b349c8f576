// l2_login.cpp — what a TCP connection says before it becomes a link.
//
// Telnet port: "Call: ", then "Password: " (the client's echo switched off);
// the password must be the call's terminal password. A network port proves
// nothing about a call sign, so a call without a terminal password is turned
// away like a wrong password, and both go to the password log.
// Link port: the first line is the login text "CALL [DIGI ...]", sent by a
// local node or gateway that has already established who the station is.
// Either way the link then waits, addressed to the box's first link call,
// until the box accepts it.
#include "link/l2_addr.h"
#include "link/l2_link.h"
#include "link/l2_tcp.h"

#include "config/params.h"
#include "kernel/callcheck.h"
#include "kernel/strutil.h"
#include "kernel/trace.h"
#include "users/userdb.h"

#include <cstdio>
#include <cstring>

namespace vm::l2 {

namespace {

int userdb_lookup(const char* call, char* out) { return vm::getttypw(call, out); }

pwlookup_fn lookup = userdb_lookup;

void wipe(void* p, std::size_t n) {
    volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
    while (n--) *v++ = 0;
}

// The connection becomes an incoming link to the box's first link call.
void make_link(tcpconn& c, const char* call, const address* digi, int ndigi, bool telnet) {
    if (!par.mycall[0][0]) {
        // No box address, so no link call: the login daemon would never take it.
        trace(1, "l2login", "no MYCALL: %s turned away", call);
        conn_close(c, "*** busy: all channels are in use, please try again later.\r");
        return;
    }
    conninfo ci{};
    addr_from_text(ci.remote, call);
    addr_from_text(ci.local, par.mycall[0]);
    ci.ndigi = std::uint8_t(ndigi);
    for (int i = 0; i < ndigi; ++i) ci.digi[i] = digi[i];
    const int h = link_new(LP_WAITING, TR_TCP, int(&c - conns), std::uint8_t(c.port), ci);
    link* l = link_get(h);
    if (!l) {
        conn_close(c, "*** busy: all channels are in use, please try again later.\r");
        return;
    }
    std::memcpy(l->peer, c.peer, sizeof l->peer);
    l->telnet_login = telnet;
    mon_link(*l, FT_SABM, false);
    c.h = h;
    c.phase = TC_LINKED;
    c.since = l2_now();
}

void check_password(tcpconn& c) {
    char base[10];
    std::snprintf(base, sizeof base, "%s", c.call);
    cut_at(base, '-');
    char want[LOGINLINE + 1] = {};
    const int found = lookup ? lookup(base, want) : 0;
    want[LOGINLINE] = 0;
    char text[120];
    if (!found || !want[0]) {
        std::snprintf(text, sizeof text, "login refused, no terminal password (%s)", c.peer);
        pwlog(base, "TELNET", text);
        conn_close(c, "No terminal password is set for this call; please ask the sysop.\r");
    } else if (!pw_equal(c.line, want)) {
        std::snprintf(text, sizeof text, "login refused, wrong password (%s)", c.peer);
        pwlog(base, "TELNET", text);
        conn_close(c, "Wrong password.\r");
    } else {
        make_link(c, c.call, nullptr, 0, true);
    }
    wipe(want, sizeof want);
}

void telnet_line(tcpconn& c) {
    if (c.phase == TC_CALL) {
        char call[LOGINLINE + 1];
        const char* rest = getword(c.line, call, LOGINLINE);
        strupr_ascii(call);
        if (!call[0]) {
            conn_send(c, "Call: ");
            return;
        }
        char base[LOGINLINE + 1];
        std::snprintf(base, sizeof base, "%s", call);
        cut_at(base, '-');
        if (*rest || !call_valid(call) || !callcheck(base)) {
            conn_close(c, "Invalid call sign.\r");
            return;
        }
        std::snprintf(c.call, sizeof c.call, "%.9s", call);
        std::vector<std::uint8_t> echo;
        tn_echo(c.tn, true, echo);
        conn_raw(c, echo);
        conn_send(c, "Password: ");
        c.phase = TC_PASSWORD;
        return;
    }
    std::vector<std::uint8_t> echo;
    tn_echo(c.tn, false, echo);
    conn_raw(c, echo);
    conn_send(c, "\r");
    check_password(c);
}

// "CALL [DIGI ...]": the station and the digipeaters it came over, first one first.
void link_line(tcpconn& c) {
    char words[LOGINLINE + 1];
    std::snprintf(words, sizeof words, "%s", c.line);
    strupr_ascii(words);
    int off[MAXWORDS];
    const int n = splitwords(words, off);
    address digi[MAXDIGI];
    int nd = 0;
    bool ok = n >= 1 && call_valid(words + off[0]) && n - 1 <= MAXDIGI;
    for (int i = 1; ok && i < n; ++i) {
        ok = call_valid(words + off[i]);
        if (ok) addr_from_text(digi[nd++], words + off[i]);
    }
    if (!ok) {
        conn_close(c, "Invalid login text.\r");
        return;
    }
    make_link(c, words + off[0], digi, nd, false);
}

} // namespace

void set_pwlookup(pwlookup_fn fn) { lookup = fn ? fn : userdb_lookup; }

bool pw_equal(const char* a, const char* b) {
    unsigned char x[LOGINLINE + 1] = {}, y[LOGINLINE + 1] = {};
    const std::size_t la = strnlen(a, LOGINLINE), lb = strnlen(b, LOGINLINE);
    std::memcpy(x, a, la);
    std::memcpy(y, b, lb);
    unsigned diff = unsigned(la ^ lb);
    for (int i = 0; i <= LOGINLINE; ++i) diff |= unsigned(x[i] ^ y[i]);
    wipe(x, sizeof x);
    wipe(y, sizeof y);
    return diff == 0;
}

void login_start(tcpconn& c) {
    if (ports[c.port].cfg.kind == PK_TELNET) {
        c.phase = TC_CALL;
        conn_send(c, "Call: ");
    } else {
        c.phase = TC_LOGINLINE;
    }
}

void login_input(tcpconn& c, const std::uint8_t* data, int n) {
    for (int i = 0; i < n; ++i) {
        const std::uint8_t b = data[i];
        if (b == '\r' || b == '\n') {
            c.line[c.linelen] = 0;
            if (c.phase == TC_LOGINLINE) link_line(c);
            else telnet_line(c);
            wipe(c.line, sizeof c.line);
            c.linelen = 0;
            if (c.phase == TC_LINKED) {
                // What the peer sent after its login line is already link data.
                int k = i + 1;
                if (b == '\r' && k < n && data[k] == '\n') ++k;
                else if (b == '\r' && k == n) c.skiplf = true;
                if (k < n) link_rx(c.h, data + k, n - k);
                return;
            }
            if (c.phase == TC_CLOSING) return;
        } else if (b == 8 || b == 127) {
            if (c.linelen) --c.linelen;
        } else if (b >= 32 && c.linelen < LOGINLINE) {
            c.line[c.linelen++] = char(b);
        }
    }
}

} // namespace vm::l2
