// l2_ops.cpp — the driver operations the box calls on its links: incoming
// connections, link state, connection information, received frames, transmit
// room and queued bytes, link control and new outgoing connections.
#include "link/l2_addr.h"
#include "link/l2_kiss.h"
#include "link/l2_link.h"

#include "kernel/trace.h"

#include <algorithm>

namespace vm::l2 {

namespace {

// Hands the queued bytes to the port in frames of up to FRAMELEN bytes.
void flush(link& l) {
    if (l.tr == TR_AX25) return ax_flush(l);
    std::size_t off = 0;
    while (off < l.tx.size()) {
        const int k = int(std::min<std::size_t>(FRAMELEN, l.tx.size() - off));
        const std::uint8_t* p = l.tx.data() + off;
        mon_link(l, FT_I, true, p, k);
        if (l.tr == TR_TCP) tcp_send(l.conn, p, k);
        else if (l.tr == TR_LOOP) loop_deliver(l.conn, p, k);
        off += std::size_t(k);
    }
    l.tx.clear();
}

int port_room(const link& l) {
    if (l.tr == TR_TCP) return tcp_room(l.conn);
    if (l.tr == TR_LOOP) return loop_room(l.conn);
    return 1 << 16;
}

void start(link& l, int h) {
    mon_link(l, FT_SABM, true);
    link_phase_set(l, LP_CONNECTING);
    int conn = -1;
    if (l.tr == TR_TCP) conn = tcp_connect(h, l.route);
    else if (l.tr == TR_LOOP) conn = loop_connect_out(h, l.route);
    // Zero is a valid connection number, since TCP numbers are indexes into conns, so failure has
    // to be negative.
    if (conn >= 0) {
        l.conn = conn;
        return;
    }
    char call[12];
    addr_text(l.ci.remote, call);
    // Tested before tr is overwritten below. Only a missing route is reported here; tcp_connect
    // traces its own lack of a slot or socket.
    if (l.tr == TR_NONE) trace(0, "l2route", "no route to %s", call);
    l.tr = TR_NONE;
    link_phase_set(l, LP_GONE);
}

void accept(link& l) {
    if (l.phase != LP_WAITING && l.phase != LP_OFFERED) return;
    mon_link(l, FT_UA, true);
    // Must come before loop_accept, which at once feeds the station's early bytes into the link.
    link_phase_set(l, LP_UP);
    if (l.tr == TR_TCP) tcp_accept(l.conn);
    else if (l.tr == TR_LOOP) loop_accept(l.conn);
}

void refuse(link& l) {
    mon_link(l, FT_DM, true);
    link_phase_set(l, LP_GONE);
    if (l.tr == TR_TCP) tcp_refuse(l.conn);
    else if (l.tr == TR_LOOP) loop_refuse(l.conn);
}

void disconnect(link& l) {
    switch (l.phase) {
    case LP_WAITING:
    case LP_OFFERED: refuse(l); return;
    case LP_UP:
        // The rest of the output has to go now: tcp_send drops data once tcp_disconnect has moved
        // the connection out of TC_LINKED.
        flush(l);
        mon_link(l, FT_DISC, true);
        link_phase_set(l, LP_CLOSING);
        if (l.tr == TR_TCP) tcp_disconnect(l.conn);      // ends in link_broken once sent
        else {
            if (l.tr == TR_LOOP) loop_hangup(l.conn);
            // No peer will answer on this path, so the UA is made up here and the link ends at
            // once.
            mon_link(l, FT_UA, false);
            link_phase_set(l, LP_GONE);
        }
        return;
    case LP_CONNECTING:
        if (l.tr == TR_TCP) tcp_disconnect(l.conn);
        else if (l.tr == TR_LOOP) loop_hangup(l.conn);
        link_phase_set(l, LP_GONE);
        return;
    case LP_PREPARED: link_phase_set(l, LP_GONE); return;
    case LP_CLOSING:
    case LP_GONE:
    case LP_FREE: return;
    }
}

bool active(const link& l) { return l.phase != LP_GONE && l.phase != LP_FREE; }

} // namespace

int incoming(const char* linkcall) {
    address a;
    addr_from_text(a, linkcall);
    link* best = nullptr;
    links_each([&](int, link& l) {
        // The longest waiting caller wins: of two links waiting since 500 and 300, the one from
        // 300 is taken.
        if (l.phase == LP_WAITING && addr_eq(l.ci.local, a) && (!best || l.since < best->since))
            best = &l;
    });
    if (!best) return 0;
    // Leaving LP_WAITING keeps the next call from returning the same link again.
    link_phase_set(*best, LP_OFFERED);
    return link_handle(*best);
}

int link_state(int h) {
    const link* l = link_get(h);
    if (!l) return 0;
    if (l->tr == TR_AX25) return ax_state(*l);
    switch (l->phase) {
    case LP_PREPARED: return 1;
    case LP_CONNECTING: return 2;
    case LP_WAITING:
    case LP_OFFERED: return 3;
    case LP_CLOSING: return 4;
    case LP_UP: return 5;
    case LP_GONE:
    case LP_FREE: return 0;
    }
    return 0;
}

const conninfo* info(int h) {
    const link* l = link_get(h);
    return l ? &l->ci : nullptr;
}

int find_pair(const addrblock& pair) {
    addrblock a = pair;
    (void)ax_take_port(a);
    int gone = 0;
    int found = 0;
    links_each([&](int h, link& l) {
        if (found || !addr_eq(l.ci.local, a.source) || !addr_eq(l.ci.remote, a.dest)) return;
        // A live link beats an ended one for the same pair; the first ended link is remembered
        // only as a fallback. Once found is set, the remaining visits return at once.
        if (active(l)) found = h;
        else if (!gone) gone = h;
    });
    return found ? found : gone;
}

const rxframe* next_frame(int h) {
    link* l = link_get(h);
    if (!l || l->rx.empty()) return nullptr;
    // The frame points into the front of the queue without removing it. Repeated calls give the
    // same frame, and its data is valid until LC_FRAME_DONE pops it.
    l->cur = rxframe{std::uint16_t(l->rx.front().size()), l->rx.front().data()};
    return &l->cur;
}

int room256(int h) {
    const link* l = link_get(h);
    if (!l || !active(*l)) return 1;     // nothing will be sent: never keep a writer waiting
    if (l->tr == TR_AX25) return ax_room256(*l);
    if (l->phase != LP_UP) return 0;
    // Queued bytes are taken off the port's room because flush() will still hand them over; the
    // answer is 1 only if a whole frame fits on top of them.
    return port_room(*l) - int(l->tx.size()) >= FRAMELEN;
}

void queue_byte(int h, std::uint8_t byte) {
    link* l = link_get(h);
    if (!l || l->phase != LP_UP) return;
    l->tx.push_back(byte);
    // A full frame leaves at once; a shorter rest waits for LC_SEND or for disconnect().
    if (l->tx.size() >= std::size_t(FRAMELEN)) flush(*l);
}

void control(int op, int h) {
    link* l = link_get(h);
    if (!l) return;
    // The AX.25 side gets the first say; when it returns 0, the common handling below runs for its
    // links too.
    if (l->tr == TR_AX25 && ax_control(op, *l, h)) return;
    switch (op) {
    case LC_CONNECT:
        if (l->phase == LP_PREPARED) start(*l, h);
        break;
    case LC_ACCEPT: accept(*l); break;
    case LC_REFUSE:
        if (l->phase == LP_WAITING || l->phase == LP_OFFERED) refuse(*l);
        break;
    case LC_DISCONNECT: disconnect(*l); break;
    case LC_RELEASE:
        disconnect(*l);       // a closing TCP link still sends what it has, then closes
        link_free(h);
        break;
    case LC_SEND:
        if (l->phase == LP_UP) flush(*l);
        break;
    case LC_FRAME_DONE:
        if (!l->rx.empty()) l->rx.pop_front();
        // The old value pointed into the frame just popped, so it must not be left behind.
        l->cur = rxframe{};
        break;
    case LC_SHELL: break;
    default: break;
    }
}

int new_connection(const addrblock& path) {
    addrblock a = path;
    const int axport = ax_take_port(a);     // "N:" names the AX.25 port
    conninfo ci{};
    ci.remote = a.dest;
    ci.local = a.source;
    ci.ndigi = std::min<std::uint8_t>(a.ndigi, MAXDIGI);
    for (int i = 0; i < ci.ndigi; ++i) ci.digi[i] = a.digi[i];
    transport_kind tr = TR_NONE;
    int route = 0, port = 0;
    // The first match wins: a named AX.25 port, then a loopback listener, a TCP route and an AX.25
    // route. A listener therefore hides a TCP route for the same call. With no match the link is
    // still made, and start() ends it when LC_CONNECT comes.
    if (axport > 0) {
        tr = TR_AX25;
        port = axport;
    } else if ((route = loop_route(a.dest)) != 0) {
        tr = TR_LOOP;
        port = LOOPPORT;
    } else if ((route = tcp_route(a.dest)) != 0) {
        tr = TR_TCP;
        port = route;
    } else if ((port = ax_route(a.dest)) != 0) {
        tr = TR_AX25;
    }
    // The connection number stays -1 until start() opens one, so a prepared link has no TCP or
    // loopback connection behind it yet.
    const int h = link_new(LP_PREPARED, tr, -1, std::uint8_t(port), ci);
    if (link* l = link_get(h)) {
        l->outgoing = true;
        l->route = route;
        if (tr == TR_AX25) ax_prepare(*l);
    }
    return h;
}

} // namespace vm::l2
