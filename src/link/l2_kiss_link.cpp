// l2_kiss_link.cpp — the AX.25 links of the kiss ports: received frames
// handed to the link of their address pair, connection requests to the box's
// link calls kept pending for the login daemon, the box's link operations on
// a link machine, and outgoing links with their port.
#include "link/l2_kiss.h"

#include "link/l2_addr.h"

#include "config/params.h"
#include "kernel/trace.h"

#include <algorithm>

namespace vm::l2 {

axlink axlinks[MAXAXLINKS + 1];
port_cfg axroutes[MAXPORTS];
int naxroutes = 0;

namespace {

std::uint64_t next_order = 0;

bool numbered(ax25::ftype t) {
    return t == ax25::ftype::I || t == ax25::ftype::RR || t == ax25::ftype::RNR
           || t == ax25::ftype::REJ || t == ax25::ftype::SREJ;
}

axlink* slot_of(const link& l) {
    if (l.conn < 1 || l.conn > MAXAXLINKS || !axlinks[l.conn].dl) return nullptr;
    return &axlinks[l.conn];
}

int free_slot() {
    for (int i = 1; i <= MAXAXLINKS; ++i)
        if (!axlinks[i].dl) return i;
    return 0;
}

int new_machine(int port, const ax25::link_addr& addr) {
    const int s = free_slot();
    if (!s) {
        trace(1, "l2kiss", "AX.25 link table full");
        return 0;
    }
    axlink& a = axlinks[s];
    a = axlink{};
    a.dl = std::make_unique<ax25::data_link>(
        addr, kports[port].lp, [port](const ax25::frame& f) { kiss_port_send(port, f); });
    a.port = port;
    a.order = ++next_order;
    return s;
}

// The newest live link of the pair on the port the frame came in on.
axlink* find(int port, const ax25::frame& f) {
    axlink* best = nullptr;
    for (int i = 1; i <= MAXAXLINKS; ++i) {
        axlink& a = axlinks[i];
        if (!a.dl || a.port != port || a.dl->finished()) continue;
        const ax25::link_addr& ad = a.dl->addr();
        if (!call_eq(ad.local, f.dest) || !call_eq(ad.remote, f.source)) continue;
        if (!best || a.order > best->order) best = &a;
    }
    return best;
}

bool linkcall(const ax25::callsign& c) {
    for (int i = 0; i < MAXMYCALL; ++i) {
        ax25::callsign m;
        if (par.mycall[i][0] && ax25::parse_call(par.mycall[i], m) == 0 && call_eq(m, c)) return true;
    }
    return false;
}

// Received bytes move on to the box's frames while it has room for them;
// what stays in the machine turns the link busy (RNR) at its limit.
void pull(axlink& a, link& l) {
    while (int(l.rx.size()) < RXFRAMES && a.dl->readable() > 0) {
        std::vector<std::uint8_t> v(std::min<std::size_t>(a.dl->readable(), FRAMELEN));
        v.resize(a.dl->read(v));
        l.rx.push_back(std::move(v));
    }
}

// The handle table's phase follows the machine.
void sync(axlink& a) {
    link* l = link_get(a.h);
    if (!l) {
        a.h = 0;
        return;
    }
    pull(a, *l);
    link_phase want = LP_GONE;
    switch (a.dl->link_state_code()) {
    case 0: want = LP_PREPARED; break;
    case 2:
    case 3: want = LP_CONNECTING; break;
    case 4: want = l->phase == LP_OFFERED ? LP_OFFERED : LP_WAITING; break;
    case 5:
    case 6: want = LP_UP; break;
    case 7: want = LP_CLOSING; break;
    default: want = LP_GONE; break;
    }
    if (want == l->phase) return;
    if (want == LP_GONE) l->tx.clear();
    link_phase_set(*l, want);
}

// A connection request to a link call: a new link, pending until the box
// accepts or refuses it.
void incoming(int port, const ax25::frame& f) {
    ax25::link_addr addr;
    addr.local = f.dest;
    addr.remote = f.source;
    addr.local.bit = addr.remote.bit = false;
    addr.ndigi = f.ndigi;
    for (int i = 0; i < f.ndigi; ++i) {
        addr.digi[i] = f.digi[f.ndigi - 1 - i];    // replies go back the way it came
        addr.digi[i].bit = false;
    }
    const int s = new_machine(port, addr);
    if (!s) return;
    axlink& a = axlinks[s];
    a.dl->on_frame(f);
    conninfo ci{};
    call_to_addr(f.source, ci.remote);
    call_to_addr(f.dest, ci.local);
    ci.ndigi = std::uint8_t(f.ndigi);
    for (int i = 0; i < f.ndigi; ++i) call_to_addr(f.digi[i], ci.digi[i]);
    a.h = link_new(LP_WAITING, TR_AX25, s, std::uint8_t(kports[port].number), ci);
    if (!a.h) {
        (void)a.dl->refuse();
        return;
    }
    sync(a);
}

// 2.2, disconnected state: a DISC, or a command with the poll bit, gets DM.
void answer_dm(int port, const ax25::frame& f) {
    if (!f.command || (f.type != ax25::ftype::DISC && !f.pf)) return;
    ax25::frame dm;
    dm.type = ax25::ftype::DM;
    dm.command = false;
    dm.pf = f.pf;
    dm.dest = f.source;
    dm.source = f.dest;
    dm.dest.bit = dm.source.bit = false;
    dm.ndigi = f.ndigi;
    for (int i = 0; i < f.ndigi; ++i) {
        dm.digi[i] = f.digi[f.ndigi - 1 - i];
        dm.digi[i].bit = false;
    }
    kiss_port_send(port, dm);
}

// "N:" as the first address: N, the rest moves up one place.
int take_port(address& dest, std::uint8_t& ndigi, address* digi) {
    int n = 0, i = 0;
    while (i < 2 && dest.b[i] >= '0' && dest.b[i] <= '9') n = n * 10 + (dest.b[i++] - '0');
    if (i == 0 || dest.b[i] != ':') return -1;
    for (int j = i + 1; j < 6; ++j)
        if (dest.b[j] != ' ') return -1;
    const int nd = std::min<int>(ndigi, MAXDIGI);
    if (nd == 0) {
        addr_from_text(dest, "");
        return n;
    }
    dest = digi[0];
    for (int j = 1; j < nd; ++j) digi[j - 1] = digi[j];
    ndigi = std::uint8_t(nd - 1);
    return n;
}

// Only letters and digits go on the air.
bool valid_call(const address& a, ax25::callsign& c) {
    char text[12];
    addr_text(a, text);
    return ax25::parse_call(text, c) == 0;
}

} // namespace

int ax_take_port(addrblock& a) { return take_port(a.dest, a.ndigi, a.digi); }
int ax_take_port(frameblock& f) { return take_port(f.dest, f.ndigi, f.digi); }

void ax_input(int port, std::span<const std::uint8_t> bytes) {
    ax25::frame f;
    if (ax25::decode(bytes, false, f) != 0 && ax25::decode(bytes, true, f) != 0) return;
    axlink* a = find(port, f);
    const bool mod128 = a ? a->dl->mod128() : heard_mod128(port, f);
    if (numbered(f.type) && f.mod128 != mod128) {
        ax25::frame g;
        if (ax25::decode(bytes, mod128, g) == 0) f = std::move(g);
        else a = nullptr;                    // not a frame of that link after all
    }
    if (!a && !linkcall(f.dest) && !linkcall(f.source)) heard_frame(port, f);
    ax_monitor(f, kports[port].number, false);
    for (int i = 0; i < f.ndigi; ++i)
        if (!f.digi[i].bit) return;         // still on its way: others' traffic
    if (a) {
        const ax25::rx_result r = a->dl->on_frame(f);
        sync(*a);
        if (r != ax25::rx_result::offer_new) return;
    }
    if (!linkcall(f.dest)) {
        if (a) answer_dm(port, f);           // a reset of an outgoing link: nobody takes it
        return;
    }
    if ((f.type == ax25::ftype::SABM || f.type == ax25::ftype::SABME) && f.command) incoming(port, f);
    else answer_dm(port, f);
}

void ax_tick(std::uint64_t now) {
    for (int i = 1; i <= MAXAXLINKS; ++i) {
        axlink& a = axlinks[i];
        if (!a.dl) continue;
        if (a.dl->next_deadline() <= now) a.dl->tick(now);
        sync(a);
        if (!a.h && a.dl->finished()) a = axlink{};
    }
}

std::uint64_t ax_deadline() {
    std::uint64_t d = ax25::NO_DEADLINE;
    for (int i = 1; i <= MAXAXLINKS; ++i)
        if (axlinks[i].dl) d = std::min(d, axlinks[i].dl->next_deadline());
    return d;
}

void ax_reset() {
    for (int i = 1; i <= MAXAXLINKS; ++i) {
        if (link* l = link_get(axlinks[i].h)) {
            l->tx.clear();
            link_phase_set(*l, LP_GONE);
            l->tr = TR_NONE;
        }
        axlinks[i] = axlink{};
    }
    naxroutes = 0;
    heard_reset();
}

int ax_state(const link& l) {
    const axlink* a = slot_of(l);
    return a ? a->dl->link_state_code() : 0;
}

int ax_room256(const link& l) {
    const axlink* a = slot_of(l);
    if (!a || l.phase != LP_UP) return 0;
    return a->dl->room(l.tx.size() + FRAMELEN);
}

void ax_flush(link& l) {
    axlink* a = slot_of(l);
    if (!a || l.tx.empty()) return;
    const std::size_t n = a->dl->write(l.tx);
    l.tx.erase(l.tx.begin(), l.tx.begin() + long(n));
}

bool ax_control(int op, link& l, int h) {
    axlink* a = slot_of(l);
    if (!a) return false;
    switch (op) {
    case LC_CONNECT: (void)a->dl->connect(); break;
    case LC_ACCEPT: (void)a->dl->accept(); break;
    case LC_REFUSE: (void)a->dl->refuse(); break;
    case LC_SEND:
        ax_flush(l);
        a->dl->push();
        break;
    case LC_DISCONNECT:
    case LC_RELEASE:
        ax_flush(l);
        a->dl->push();
        a->dl->disconnect();
        if (op == LC_RELEASE) {
            a->h = 0;
            link_free(h);
            return true;
        }
        break;
    case LC_FRAME_DONE:
        if (!l.rx.empty()) l.rx.pop_front();
        l.cur = rxframe{};
        break;
    default: return false;
    }
    sync(*a);
    return true;
}

void ax_prepare(link& l) {
    const int port = kiss_port_index(l.port);
    char call[12];
    addr_text(l.ci.remote, call);
    if (port < 0) {
        trace(0, "l2kiss", "%s: no AX.25 port %d", call, l.port);
        l.tr = TR_NONE;
        return;
    }
    ax25::link_addr addr;
    bool ok = valid_call(l.ci.local, addr.local) && valid_call(l.ci.remote, addr.remote);
    addr.ndigi = std::min<int>(l.ci.ndigi, ax25::MAXDIGI);
    for (int i = 0; i < addr.ndigi; ++i) ok = ok && valid_call(l.ci.digi[i], addr.digi[i]);
    if (!ok) {
        trace(0, "l2kiss", "%s: not an AX.25 address", call);
        l.tr = TR_NONE;
        return;
    }
    const int s = new_machine(port, addr);
    if (!s) {
        l.tr = TR_NONE;
        return;
    }
    l.conn = s;
    axlinks[s].h = link_handle(l);
}

int ax_route(const address& dest) {
    for (int i = 0; i < naxroutes; ++i)
        if (addr_same_call(axroutes[i].call, dest)) return axroutes[i].axport;
    return nkiss ? kports[0].number : 0;
}

} // namespace vm::l2
