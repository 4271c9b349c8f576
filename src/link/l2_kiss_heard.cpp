// l2_kiss_heard.cpp — which links of other stations on a channel run modulo
// 128. Their control fields cannot be told from the bytes alone (an I frame
// modulo 128 reads as an I frame modulo 8 with a stray byte); the SABME that
// opened the link tells. A pair of calls is remembered from its SABME until
// a SABM, DISC or DM between them, for the most recent HEARD_PAIRS pairs.
#include "link/l2_kiss.h"

#include <cstring>

namespace vm::l2 {

namespace {

constexpr int HEARD_PAIRS = 32;

struct heard_pair {
    int port = -1;
    ax25::callsign a, b;
};

heard_pair heard[HEARD_PAIRS];
int next_slot = 0;

bool same(const ax25::callsign& x, const ax25::callsign& y) {
    return x.ssid == y.ssid && std::strcmp(x.call, y.call) == 0;
}

heard_pair* find_pair(int port, const ax25::frame& f) {
    for (heard_pair& h : heard)
        if (h.port == port && ((same(h.a, f.source) && same(h.b, f.dest)) ||
                               (same(h.a, f.dest) && same(h.b, f.source))))
            return &h;
    return nullptr;
}

} // namespace

bool heard_mod128(int port, const ax25::frame& f) { return find_pair(port, f) != nullptr; }

void heard_frame(int port, const ax25::frame& f) {
    heard_pair* h = find_pair(port, f);
    if (f.type == ax25::ftype::SABME && f.command) {
        if (h) return;
        heard[next_slot] = heard_pair{port, f.source, f.dest};
        next_slot = (next_slot + 1) % HEARD_PAIRS;
    } else if (h && (f.type == ax25::ftype::SABM || f.type == ax25::ftype::DISC ||
                     f.type == ax25::ftype::DM)) {
        *h = heard_pair{};
    }
}

void heard_reset() {
    for (heard_pair& h : heard) h = heard_pair{};
    next_slot = 0;
}

} // namespace vm::l2
