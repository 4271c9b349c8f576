// logind.cpp — opening the layer-2 service and the login daemon "logind":
// every 66 ms it frees the channels whose links ended (ending their user
// tasks) and takes waiting incoming connections onto free channels, one user
// task each; at shutdown it tells the sessions, ends the link tasks and stops
// the box.
#include "link/channel_table.h"
#include "link/link.h"

#include "config/params.h"
#include "kernel/box.h"
#include "kernel/mbstart.h"
#include "kernel/memory.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cstdio>
#include <cstdlib>

namespace vm {

namespace {

constexpr unsigned WALK_MS = 66;
constexpr long MINHEAP = 50000;          // bytes free at most: new links are refused
constexpr int TASKBLOCKS = 4;            // memory blocks a new user task needs to start
constexpr unsigned STOPTALK_MS = 447;    // after the shutdown notice
constexpr unsigned STOPDISC_MS = 347;    // after the disconnects

bool exit_registered = false;

void consignal(int kind) {
    if (link_hooks.signal) link_hooks.signal(kind);
}

// The channel of a link that ended: the handle goes back to the service.
void chan_release(int ch) {
    chan_t& c = chans[ch];
    if (c.handle) l2::control(l2::LC_RELEASE, c.handle);
    chan_reset(c);
}

// Free memory in bytes; -1 when the system does not tell (never a reason to refuse).
long heapfree() {
    const long kb = std::atol(freemem_text());
    return kb > 0 ? kb * 1024L : -1;
}

// Creating a task with every slot (or every memory block) taken would hold
// the daemon until one frees, and no broken link would be noticed meanwhile:
// a link that cannot get a task is left waiting in the service instead.
bool room_for_task() {
    bool slot = false;
    for (int i = 1; i < MAXTASKS && !slot; ++i) slot = !tcbof(i);
    if (!slot) return false;
    int freeblocks = 0;
    memblock_info info;
    for (int i = 0; i < MAXBLOCKS && freeblocks < TASKBLOCKS; ++i)
        if (!memblock_at(i, info)) ++freeblocks;
    return freeblocks >= TASKBLOCKS;
}

// "CALL", or "CALL LASTDIGI FIRSTDIGI" for a link over digipeaters.
void logintext(const l2::conninfo& ci, char* out, unsigned size) {
    char call[12], last[12], first[12];
    l2::addr_text(ci.remote, call);
    if (!ci.ndigi) {
        std::snprintf(out, size, "%s", call);
        return;
    }
    const int n = ci.ndigi > l2::MAXDIGI ? l2::MAXDIGI : ci.ndigi;
    l2::addr_text(ci.digi[n - 1], last);
    l2::addr_text(ci.digi[0], first);
    std::snprintf(out, size, "%s %s %s", call, last, first);
}

// An incoming connection h onto the free channel ch.
void take_link(int ch, int h) {
    const long heap = heapfree();
    if (heap >= 0 && heap <= MINHEAP) {
        l2::control(l2::LC_REFUSE, h);
        return;
    }
    const l2::conninfo* ci = l2::info(h);
    if (!ci) {
        l2::control(l2::LC_REFUSE, h);
        return;
    }
    char text[40];
    logintext(*ci, text, sizeof text);
    l2::control(l2::LC_ACCEPT, h);
    if (chan_of_handle(h)) return;          // already carried by another channel
    if (link_gone(l2::link_state(h))) {
        l2::control(l2::LC_RELEASE, h);
        return;
    }
    chan_t& c = chans[ch];
    chan_reset(c);
    c.handle = std::uint16_t(h);
    c.state = CH_USER;
    if (!newprocess(TF_SESSION, ch, boxusertask, text)) {
        trace(2, "logind", "no task for %s", text);
        l2::control(l2::LC_DISCONNECT, h);
        chan_release(ch);
    }
}

// A free channel asks the link calls in turn, from `call` on; returns the
// link call to ask first at the next free channel (MAXMYCALL: none left).
int offer(int ch, int call) {
    for (; call < MAXMYCALL; ++call) {
        if (!par.mycall[call][0]) continue;
        const int h = l2::incoming(par.mycall[call]);
        if (!h) continue;
        take_link(ch, h);
        return call;
    }
    return call;
}

void walk() {
    int call = mailbox_ready && room_for_task() ? 0 : MAXMYCALL;
    for (int ch = 1; ch <= MAXCHAN; ++ch) {
        chan_t& c = chans[ch];
        if (c.orphan) {
            // Its task was killed; the link was told to end and now has.
            if (link_gone(l2::link_state(c.handle))) chan_release(ch);
            continue;
        }
        switch (c.state) {
        case CH_USER:
            if (link_gone(l2::link_state(c.handle))) {
                chan_release(ch);
                killport(ch);
                consignal(3);
            }
            break;
        case CH_OUTGOING:
            if (link_gone(l2::link_state(c.handle))) {
                chan_release(ch);
                taskport0(ch);
            }
            break;
        case CH_FREE:
            if (call < MAXMYCALL) {
                call = offer(ch, call);
                if (call < MAXMYCALL && !room_for_task()) call = MAXMYCALL;
            }
            break;
        default:
            break;
        }
    }
}

void pause(unsigned ms) {
    wdelay(ms);
    l2::poll();
}

void stop_links() {
    mbtalk("SYSTEM", "ALL", "Mailbox shutdown.");
    trace(1, "logind", "stop V1.07b3 DOS (%s)", box.reason);
    pause(STOPTALK_MS);
    for (int ch = 1; ch <= MAXCHAN; ++ch)
        if (chans[ch].state == CH_OUTGOING || chans[ch].state == CH_USER) killport(ch);
    for (int ch = 1; ch <= MAXCHAN; ++ch) tnc_disconnect(ch, 0);
    pause(STOPDISC_MS);
    for (int ch = 1; ch <= MAXCHAN; ++ch)
        if (chans[ch].state != CH_FREE) chan_release(ch);
    box.stop = true;
}

} // namespace

int init_tnc() {
    setfuncname("init_tnc");
    chan_clearall();
    tncports = l2::init() ? MAXCHAN + 1 : 0;
    if (!tncports) return 0;
    trace(0, "init_tnc", "L2 %s", l2::version());
    if (!exit_registered) {
        on_exit_handler(tnc_exit);
        exit_registered = true;
    }
    return tncports;
}

void tnc_exit() {
    if (!tncports) return;
    if (l2::monitor_running()) l2::monitor_off();
    l2::shutdown();
    chan_clearall();
    tncports = 0;
}

void logind(char*) {
    setfuncname("logind");
    if (!init_tnc()) {
        trace(0, "logind", "l2 absent");
        return;
    }
    while (!box.shutdown_req) {
        l2::wait_any(WALK_MS);
        if (box.shutdown_req) break;
        walk();
    }
    stop_links();
}

void start_logind() { newprocess(0, 0, logind, "logind"); }

} // namespace vm
