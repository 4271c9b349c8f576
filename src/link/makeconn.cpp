// makeconn.cpp — outgoing connections (CONNECT, forwarding, CFGFLEX): a free
// address pair found by stepping the own call's SSID, a channel from 2 up
// (channel 1 is kept for incoming links), and the wait for the set-up.
#include "link/channel_table.h"
#include "link/link.h"

#include "commands/output.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vm {

namespace {

constexpr int SSIDSTEPS = 16;
constexpr int FIRSTOUT = 2;             // first channel of outgoing links
constexpr unsigned SETUPWAIT_MS = 245;  // between link-state checks during the set-up

// A channel in set-up is not yet the task's, so the kernel's kill path does
// not know it: this guard frees it when makeconn leaves without a link, also
// when the task is killed while it waits.
class setup_guard {
public:
    explicit setup_guard(int channel) : _ch(channel) {}
    setup_guard(const setup_guard&) = delete;
    setup_guard& operator=(const setup_guard&) = delete;
    ~setup_guard() {
        if (!_ch) return;
        chan_t& c = chans[_ch];
        if (c.handle) {
            l2::control(l2::LC_DISCONNECT, c.handle);
            l2::control(l2::LC_RELEASE, c.handle);
        }
        chan_reset(c);
    }
    void keep() { _ch = 0; }

private:
    int _ch;
};

} // namespace

void nextssid(char* call) {
    char* dash = std::strchr(call, '-');
    if (!dash) {
        std::strncat(call, "-1", 9 - std::strlen(call));
        return;
    }
    const unsigned n = unsigned(std::atoi(dash + 1) + 1) % 16;
    *dash = 0;
    char stepped[16];
    std::snprintf(stepped, sizeof stepped, "%.6s-%u", call, n);
    std::memcpy(call, stepped, std::strlen(stepped) + 1);
}

int incssid(char* own, const char* dest) {
    setfuncname("incssid");
    strupr_ascii(own);
    char to[80];
    std::snprintf(to, sizeof to, "%s", dest ? dest : "");
    strupr_ascii(to);
    for (int step = 0; step < SSIDSTEPS; ++step) {
        l2::addrblock a;
        l2::make_address(a, own, to);
        const int h = l2::find_pair(a);
        if (!h) return 1;
        trace(0, "incssid", "%s>%s", own, to);
        if (link_gone(l2::link_state(h))) {
            l2::control(l2::LC_RELEASE, h);
            return 1;
        }
        nextssid(own);
    }
    return 0;
}

int makeconn(const char* owncall, const char* dest) {
    setfuncname("makeconn");
    tcb* t = curtcb();
    if (!t || !tncports || !owncall || !dest) return 0;
    char own[10];
    char to[80];
    std::snprintf(own, sizeof own, "%s", owncall);
    std::snprintf(to, sizeof to, "%s", dest);
    strupr_ascii(to);
    if (!own[0] || !to[0] || !incssid(own, to)) return 0;
    if (t->channel) {
        trace(2, "makeconn", "port busy");
        return 0;
    }
    const int ch = chan_firstfree(FIRSTOUT);
    if (!ch) {
        trace(0, "makeconn", "no port");
        return 0;
    }
    chan_t& c = chans[ch];
    chan_reset(c);
    c.state = CH_CONNECTING;
    setup_guard guard(ch);
    l2::addrblock a;
    l2::make_address(a, own, to);
    c.handle = std::uint16_t(l2::new_connection(a));
    if (c.handle) l2::control(l2::LC_CONNECT, c.handle);
    for (;;) {
        const int state = c.handle ? l2::link_state(c.handle) : 0;
        if (link_gone(state)) {
            trace(0, "makeconn", "fail %s", to);
            return 0;
        }
        if (state >= 5) break;
        if (wdelay(SETUPWAIT_MS)) return 0;
        l2::poll();
        if (stoptest()) return 0;
    }
    guard.keep();
    t->channel = std::uint16_t(ch);
    c.state = CH_OUTGOING;
    trace(0, "makeconn", "ok %s", to);
    return 1;
}

} // namespace vm
