// l2_monitor.cpp — the frame monitor: every port's frames, sent and received,
// queued in the driver's block form for the "Monitor" task. Ports without
// AX.25 frames (TCP, loopback) get frames made up from their events: SABM/UA
// at connect, one I frame per chunk of data, DISC/UA or DM at the end.
#include "link/l2_kiss.h"
#include "link/l2_link.h"

#include <algorithm>
#include <deque>

namespace vm::l2 {

namespace {

constexpr std::size_t MONQUEUE = 256;    // frames held; the oldest goes when the reader lags
constexpr std::size_t MONDATA = 1024;

struct monitem {
    frameblock f{};
    std::vector<std::uint8_t> data;
};

std::deque<monitem> queue;
std::uint16_t mask = 0;
bool running = false;
bool handed_out = false;

void push(const frameblock& f, const std::uint8_t* data, int n) {
    if (!running || f.port > 15 || !(mask & (1u << f.port))) return;
    if (queue.size() >= MONQUEUE) {
        if (handed_out && queue.size() == 1) return;
        queue.erase(queue.begin() + (handed_out ? 1 : 0));
    }
    monitem m;
    m.f = f;
    if (data && n > 0) m.data.assign(data, data + std::min<std::size_t>(std::size_t(n), MONDATA));
    m.f.len = std::uint16_t(m.data.size());
    m.f.data = nullptr;
    queue.push_back(std::move(m));
}

} // namespace

void mon_link(link& l, std::uint8_t type, bool transmitted, const std::uint8_t* data, int n) {
    if (type == FT_SABM) l.vs = l.vr = 0;
    if (!running) {
        if (type == FT_I) (transmitted ? l.vs : l.vr) = std::uint8_t(((transmitted ? l.vs : l.vr) + 1) & 7);
        return;
    }
    frameblock f{};
    f.port = l.port;
    f.type = type;
    f.transmitted = transmitted;
    f.source = transmitted ? l.ci.local : l.ci.remote;
    f.dest = transmitted ? l.ci.remote : l.ci.local;
    f.ndigi = std::min<std::uint8_t>(l.ci.ndigi, MAXDIGI);
    for (int i = 0; i < f.ndigi; ++i)
        f.digi[i] = transmitted ? l.ci.digi[f.ndigi - 1 - i] : l.ci.digi[i];
    f.repeated = transmitted ? 0 : f.ndigi;
    switch (type) {
    case FT_I:
        f.command = 1;
        f.pid = 0xF0;
        if (transmitted) {
            f.nr = l.vr;
            f.ns = l.vs;
            l.vs = std::uint8_t((l.vs + 1) & 7);
        } else {
            f.nr = l.vs;
            f.ns = l.vr;
            l.vr = std::uint8_t((l.vr + 1) & 7);
        }
        break;
    case FT_SABM:
    case FT_DISC: f.command = 1; f.pf = 1; break;
    default: f.command = 0; f.pf = 1; break;      // UA, DM
    }
    push(f, data, n);
}

void mon_frame(const frameblock& f) { push(f, f.data, f.len); }

void mon_reset() {
    queue.clear();
    running = false;
    handed_out = false;
    mask = 0;
}

void monitor_on(std::uint16_t portmask) {
    mask = portmask;
    running = portmask != 0;
}

void monitor_off() {
    running = false;
    queue.clear();
    handed_out = false;
}

int monitor_running() { return running; }

const frameblock* monitor_next() {
    if (queue.empty()) return nullptr;
    monitem& m = queue.front();
    m.f.data = m.data.empty() ? nullptr : m.data.data();
    handed_out = true;
    return &m.f;
}

void monitor_done() {
    if (handed_out && !queue.empty()) queue.pop_front();
    handed_out = false;
}

void send_ui(const frameblock& f) {
    if (kiss_send_ui(f)) return;        // sent on the AX.25 ports, which monitor it
    frameblock copy = f;
    copy.transmitted = 1;
    if (!copy.type) copy.type = FT_UI;
    push(copy, f.data, f.len);
}

} // namespace vm::l2
