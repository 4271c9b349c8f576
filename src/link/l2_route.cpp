// l2_route.cpp — outgoing TCP routes: a connection the box makes to a call
// (any SSID) named on a "route" line opens a TCP connection to its address; on
// a link-style route the box's own call goes first as the login text.
#include "link/l2_addr.h"
#include "link/l2_link.h"
#include "link/l2_tcp.h"

#include "kernel/trace.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vm::l2 {

namespace {

// Finds the route port for a called address and opens its TCP connection without waiting for it.
// tcp_connect fills a slot in conns and leaves it in TC_CONNECTING; the poll in l2_tcp.cpp later
// sees the socket finish and calls route_connected, which marks the link accepted and, on a port
// without telnet, sends the box's own call as the first line.
int open_socket(const port_cfg& p) {
    sockaddr_storage ss;
    socklen_t len;
    const int fd = tcp_socket(p, ss, len);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&ss), len) < 0 && errno != EINPROGRESS) {
        // close() may change errno, and tcp_connect prints the reason from it.
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

} // namespace

int tcp_route(const address& dest) {
    for (int i = 1; i <= nports; ++i)
        if (ports[i].cfg.kind == PK_ROUTE && addr_same_call(ports[i].cfg.call, dest)) return i;
    return 0;
}

int tcp_connect(int h, int routeport) {
    if (routeport < 1 || routeport > nports || ports[routeport].cfg.kind != PK_ROUTE) return -1;
    const port_cfg& p = ports[routeport].cfg;
    tcpconn* c = conn_new();
    if (!c) {
        trace(0, "l2route", "port %d: no free connection", routeport);
        return -1;
    }
    const int fd = open_socket(p);
    if (fd < 0) {
        trace(0, "l2route", "port %d %s:%u: %s", routeport, p.host, unsigned(p.tcpport), std::strerror(errno));
        // No slot needs giving back: conn_new leaves it in TC_FREE until the phase is set below.
        return -1;
    }
    c->fd = fd;
    c->port = routeport;
    c->phase = TC_CONNECTING;
    c->h = h;
    c->since = l2_now();
    c->tn = telnet_codec_for(p.telnet, p.telnet);
    std::snprintf(c->peer, sizeof c->peer, "%s", p.host);
    if (link* l = link_get(h)) std::memcpy(l->peer, c->peer, sizeof l->peer);
    return int(c - conns);
}

void route_connected(tcpconn& c) {
    c.phase = TC_LINKED;
    c.since = l2_now();
    link* l = link_get(c.h);
    if (!l) {
        // The link vanished during set-up; with the handle cleared, finish() has no link to report
        // to.
        c.h = 0;
        conn_close(c, nullptr);
        return;
    }
    link_accepted(c.h);
    trace(0, "l2route", "port %d connected to %s:%u", c.port, ports[c.port].cfg.host,
          unsigned(ports[c.port].cfg.tcpport));
    if (!ports[c.port].cfg.telnet) {
        char call[12];
        addr_text(l->ci.local, call);
        std::strcat(call, "\r");
        conn_send(c, call);
    }
}

} // namespace vm::l2
