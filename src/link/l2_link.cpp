// l2_link.cpp — the handle table and what the ports report about their links
// (data received, set-up finished or failed, the peer gone).
#include "link/l2_link.h"

#include "kernel/trace.h"
#include "platform/clock.h"

#include <algorithm>

namespace vm::l2 {

// Links are shared between the box and the ports through handles. link_new() fills a slot and
// returns its handle; the ports report events with it, and link_get() turns it back into the link
// or into null, so a late report about a replaced link does nothing. Slot 0 stays unused, which
// leaves 0 free to mean no link.
link links[MAXLINKS + 1];

namespace {
// Kept apart from links, as clearing a slot would otherwise start its generations again and make
// old handles fit.
std::uint8_t nextgen[MAXLINKS + 1];

// A free slot, else the one whose link ended longest ago: ended links stay
// readable (state 0, their information) until their slot is needed.
int free_slot() {
    int oldest = 0;
    for (int i = 1; i <= MAXLINKS; ++i) {
        if (links[i].phase == LP_FREE) return i;
        if (links[i].phase == LP_GONE && (!oldest || links[i].since < links[oldest].since)) oldest = i;
    }
    return oldest;
}
} // namespace

std::uint64_t l2_now() { return platform::mono_ms(); }

int link_handle(const link& l) { return l.phase == LP_FREE ? 0 : (int(l.gen) << 8) | l.slot; }

int link_new(link_phase phase, transport_kind tr, int conn, std::uint8_t port, const conninfo& ci) {
    const int i = free_slot();
    if (!i) {
        trace(1, "l2link", "link table full");
        return 0;
    }
    // Generations run from 1 to 127 and then start at 1 again, so a handle is always above 0:
    // generation 3 in slot 5 gives 3 * 256 + 5 = 773.
    if (++nextgen[i] > 127 || nextgen[i] == 0) nextgen[i] = 1;
    links[i] = link{};
    link& l = links[i];
    l.gen = nextgen[i];
    l.slot = std::uint8_t(i);
    l.phase = phase;
    l.tr = tr;
    l.conn = conn;
    l.port = port;
    l.ci = ci;
    l.since = l2_now();
    return link_handle(l);
}

link* link_get(int h) {
    const int slot = h & 0xFF, gen = h >> 8;
    if (h <= 0 || slot < 1 || slot > MAXLINKS) return nullptr;
    link& l = links[slot];
    if (l.phase == LP_FREE || l.gen != gen) return nullptr;
    return &l;
}

void link_phase_set(link& l, link_phase p) {
    l.phase = p;
    l.since = l2_now();
}

void link_free(int h) {
    if (link* l = link_get(h)) *l = link{};
}

void links_reset() {
    for (auto& l : links) l = link{};
}

void link_rx(int h, const std::uint8_t* data, int n) {
    link* l = link_get(h);
    if (!l || n <= 0) return;
    while (n > 0) {
        // 600 bytes become frames of 256, 256 and 88. RXFRAMES is not checked here; a caller that
        // keeps to it has to ask link_rx_room() first.
        const int k = std::min(n, FRAMELEN);
        mon_link(*l, FT_I, false, data, k);
        l->rx.emplace_back(data, data + k);
        data += k;
        n -= k;
    }
}

int link_rx_room(int h) {
    const link* l = link_get(h);
    return l && int(l->rx.size()) < RXFRAMES;
}

void link_accepted(int h) {
    link* l = link_get(h);
    if (!l || l->phase != LP_CONNECTING) return;
    mon_link(*l, FT_UA, false);
    link_phase_set(*l, LP_UP);
}

void link_failed(int h) {
    link* l = link_get(h);
    if (!l) return;
    mon_link(*l, FT_DM, false);
    l->tx.clear();
    link_phase_set(*l, LP_GONE);
}

void link_closed(int h) {
    link* l = link_get(h);
    // A close the box did not ask for counts as the peer ending the link.
    if (!l || l->phase != LP_CLOSING) return link_broken(h);
    mon_link(*l, FT_UA, false);
    link_phase_set(*l, LP_GONE);
}

void link_broken(int h) {
    link* l = link_get(h);
    if (!l || l->phase == LP_GONE) return;
    // Only an established link has a DISC and UA exchange to show in the monitor.
    if (l->phase == LP_UP || l->phase == LP_CLOSING) {
        mon_link(*l, FT_DISC, false);
        mon_link(*l, FT_UA, true);
    }
    l->tx.clear();
    link_phase_set(*l, LP_GONE);
}

} // namespace vm::l2
