// l2_service.cpp — the layer-2 service as a whole: starting its ports from
// "l2ports.vmr", the poll that does all socket work, the wait that lets an
// idle box sleep in the kernel, and shutdown.
#include "link/l2_kiss.h"
#include "link/l2_link.h"
#include "link/l2_tcp.h"

#include "kernel/iowait.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <poll.h>

namespace vm::l2 {

namespace {
bool started = false;
}

int init() {
    if (started) shutdown();
    started = true;
    port_cfg cfg[MAXPORTS];
    const int n = load_ports(cfg, MAXPORTS);
    // The TCP side numbers its ports by their place in the file; AX.25 lines
    // keep their place there as entries that match no destination.
    port_cfg tcpcfg[MAXPORTS];
    int placeholders = 0;
    for (int i = 0; i < n; ++i) {
        tcpcfg[i] = cfg[i];
        if (cfg[i].kind == PK_KISS || cfg[i].kind == PK_AXROUTE) {
            tcpcfg[i] = port_cfg{};
            tcpcfg[i].kind = PK_ROUTE;
            ++placeholders;
        }
    }
    const int usable = tcp_open(tcpcfg, n) - placeholders + kiss_open(cfg, n, tcp_waitfd());
    return usable + 1;      // the loopback port is always there
}

void shutdown() {
    kiss_shutdown();
    links_each([](int h, link& l) {
        if (l.phase == LP_UP || l.phase == LP_CLOSING) {
            mon_link(l, FT_DISC, true);
            link_phase_set(l, LP_GONE);
        }
    });
    tcp_shutdown();
    loop_reset();
    links_reset();
    mon_reset();
    started = false;
}

const char* version() { return "1.0 tcp/loop"; }

// The password check reads the user database and may yield; another task's
// poll() meanwhile would walk the same connection table, so it waits its turn.
void poll() {
    static bool polling = false;
    if (polling) return;
    polling = true;
    tcp_poll();
    kiss_poll();
    loop_poll();
    polling = false;
}

int wait_any(unsigned ms) {
    ms = kiss_wait(ms);                  // an AX.25 timer due sooner
    const int fd = tcp_waitfd();
    int r = 0;
    if (fd >= 0) r = wait_fd(fd, POLLIN, ms);
    else wdelay(ms);
    poll();
    return r < 0 ? 0 : r;
}

} // namespace vm::l2
