// l2_tcp.cpp — TCP ports: listening sockets, the connection table, reading and
// writing without ever blocking, and the time limits (busy, login, set-up,
// closing). Everything happens in tcp_poll(); the wait set (an epoll
// descriptor) lets an idle box sleep in the kernel until a socket has work.
#include "link/l2_tcp.h"

#include "link/l2_link.h"

#include "kernel/trace.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vm::l2 {

// Runs the TCP connections from a fixed table, driven by tcp_poll: it accepts callers, asks poll()
// which sockets are ready, reads and writes them, then applies the time limits and renews the wait
// set. Incoming callers pass through the login phases and outgoing routes through TC_CONNECTING
// before TC_LINKED joins them to a link by its handle. Closing goes through conn_close, which lets
// queued output drain, and ends in finish, which frees the slot and tells the link if the handle
// is still set.
tcpconn conns[MAXCONNS];
// Ports count from 1 by their place in the configuration; entry 0 is unused.
tcpport ports[MAXPORTS + 1];
int nports = 0;

int tcp_socket(const port_cfg& p, sockaddr_storage& ss, socklen_t& len) {
    // A colon occurs in IPv6 text but not in dotted IPv4. The host must be a numeric address,
    // since inet_pton looks up no names.
    const bool v6 = std::strchr(p.host, ':') != nullptr;
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    ss = sockaddr_storage{};
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(p.tcpport);
        inet_pton(AF_INET6, p.host, &a->sin6_addr);
        len = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&ss);
        a->sin_family = AF_INET;
        a->sin_port = htons(p.tcpport);
        inet_pton(AF_INET, p.host, &a->sin_addr);
        len = sizeof *a;
    }
    return fd;
}

namespace {

int epfd = -1;
const char* const BUSYLINE = "*** busy: all channels are in use, please try again later.\r";

int make_listener(const port_cfg& p) {
    sockaddr_storage ss;
    socklen_t len;
    const int fd = tcp_socket(p, ss, len);
    if (fd < 0) return -1;
    // Lets a restarted box bind its port again while old connections still linger in TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) < 0 || ::listen(fd, 32) < 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

// Registers fd with the wait set for `want` (0 = not at all).
void interest(int fd, int& registered, int want) {
    // registered holds the event mask last set, or -1 when the descriptor is not in the wait set,
    // so an unchanged wish costs no system call.
    if (epfd < 0 || fd < 0 || want == registered || (want == 0 && registered < 0)) return;
    epoll_event ev{};
    ev.events = std::uint32_t(want);
    ev.data.fd = fd;
    if (want == 0) {
        ::epoll_ctl(epfd, EPOLL_CTL_DEL, fd, nullptr);
        registered = -1;
        return;
    }
    ::epoll_ctl(epfd, registered < 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &ev);
    registered = want;
}


void peer_text(const sockaddr_storage& ss, char* out, std::size_t size) {
    out[0] = 0;
    if (ss.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&ss)->sin_addr, out, socklen_t(size));
    else if (ss.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&ss)->sin6_addr, out, socklen_t(size));
}

void accept_all(tcpport& p, int portno) {
    // The slot is looked up before accepting, so with a full table a caller stays in the kernel's
    // backlog. If nobody is waiting, the slot is still TC_FREE and nothing is lost.
    while (tcpconn* c = conn_new()) {
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        const int fd = ::accept4(p.fd, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;      // EAGAIN: nobody waiting; other errors: try at the next poll
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        *c = tcpconn{};
        c->fd = fd;
        c->port = portno;
        c->since = l2_now();
        peer_text(ss, c->peer, sizeof c->peer);
        const bool tel = p.cfg.kind == PK_TELNET;
        c->tn = telnet_codec_for(tel, tel);
        login_start(*c);
    }
}

// Closes at once; the link (if any) ends.
void finish(tcpconn& c) {
    if (c.fd >= 0) {
        interest(c.fd, c.epev, 0);
        ::close(c.fd);
    }
    // Handle and phase are saved before the slot is wiped, and the link hears of the end only once
    // the slot is free. Callers that settle the link themselves set c.h to 0 first.
    const int h = c.h;
    const bool closing = c.phase == TC_CLOSING;
    c = tcpconn{};
    if (!h) return;
    if (closing) link_closed(h);
    else link_broken(h);
}

void write_out(tcpconn& c) {
    while (c.outoff < c.out.size()) {
        // MSG_NOSIGNAL turns a write to a vanished peer into an error return instead of a SIGPIPE
        // that would end the process.
        const ssize_t k = ::send(c.fd, c.out.data() + c.outoff, c.out.size() - c.outoff, MSG_NOSIGNAL);
        if (k > 0) {
            c.outoff += std::size_t(k);
            continue;
        }
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
        // Only marked here, because callers such as tcp_send still hold the connection; tcp_poll
        // sees the flag and calls finish().
        c.failed = true;
        return;
    }
    if (c.outoff == c.out.size()) {
        c.out.clear();
        c.outoff = 0;
    } else if (c.outoff > 4096) {
        // Moving the rest down is put off until it pays: with 10000 bytes queued and 5000 sent,
        // 5000 remain at offset 0, but with 100 sent nothing moves.
        c.out.erase(c.out.begin(), c.out.begin() + long(c.outoff));
        c.outoff = 0;
    }
}

bool may_read(const tcpconn& c) {
    switch (c.phase) {
    case TC_CALL:
    case TC_PASSWORD:
    case TC_LOGINLINE:
    case TC_CLOSING: return true;
    // A link without room is not read, so the bytes stay in the kernel and TCP itself slows the
    // sender down.
    case TC_LINKED: return link_rx_room(c.h);
    default: return false;
    }
}

void input(tcpconn& c, const std::uint8_t* buf, int n) {
    std::vector<std::uint8_t> data, reply;
    tn_input(c.tn, buf, n, data, reply);
    if (!reply.empty()) conn_raw(c, reply);
    if (data.empty()) return;
    const std::uint8_t* p = data.data();
    int len = int(data.size());
    switch (c.phase) {
    case TC_CALL:
    case TC_PASSWORD:
    case TC_LOGINLINE: login_input(c, p, len); break;
    case TC_LINKED:
        // Drops one newline left over at the start of the data: "\nabc" arrives as "abc". The flag
        // is cleared by the first data either way.
        if (c.skiplf && *p == '\n') ++p, --len;
        c.skiplf = false;
        link_rx(c.h, p, len);
        break;
    default: break;      // closing: what comes in now is dropped
    }
}

// Reads what is there; false when the peer has gone.
bool read_in(tcpconn& c) {
    std::uint8_t buf[4096];
    // At most 4 reads of 4096 bytes, 16384 in all, so one busy peer cannot hold up the others.
    // may_read is asked again each round because input() can change the phase or fill the link.
    for (int rounds = 0; rounds < 4 && may_read(c); ++rounds) {
        const ssize_t k = ::recv(c.fd, buf, sizeof buf, 0);
        if (k > 0) {
            input(c, buf, int(k));
            continue;
        }
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
        // A result of 0 is the peer's orderly close; the remaining errors count as gone too.
        return false;
    }
    return true;
}

void connecting(tcpconn& c, short revents) {
    if (!(revents & (POLLOUT | POLLERR | POLLHUP))) return;
    // A non-blocking connect reports its outcome through SO_ERROR once the socket becomes ready; 0
    // means connected.
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err == 0) {
        route_connected(c);
        return;
    }
    trace(0, "l2route", "port %d: %s", c.port, std::strerror(err));
    const int h = c.h;
    // Without this, finish() would report link_broken as well as the link_failed below.
    c.h = 0;
    finish(c);
    link_failed(h);
}

// The time since a phase began. `now` is taken once per poll, before the
// reads, and a login line read in that poll starts its phase later: unsigned
// subtraction would make that brand-new phase look ancient.
std::uint64_t age(std::uint64_t now, std::uint64_t since) { return now > since ? now - since : 0; }

void timers(tcpconn& c, std::uint64_t now) {
    const link* l = c.h ? link_get(c.h) : nullptr;
    switch (c.phase) {
    case TC_CALL:
    case TC_PASSWORD:
    case TC_LOGINLINE:
        if (age(now, c.since) > LOGIN_MS) conn_close(c, "Login timeout.\r");
        break;
    case TC_CONNECTING:
        if (age(now, c.since) > CONNECT_MS) {
            trace(0, "l2route", "port %d: connect timeout", c.port);
            const int h = c.h;
            c.h = 0;
            finish(c);
            link_failed(h);
        }
        break;
    case TC_LINKED:
        // The link ended elsewhere, so the connection is only drained and closed, with nothing
        // left to report.
        if (!l || l->phase == LP_GONE) {
            c.h = 0;
            conn_close(c, nullptr);
        } else if ((l->phase == LP_WAITING || l->phase == LP_OFFERED) && age(now, c.since) > BUSY_MS) {
            // The box has no free channel: say so rather than keep the caller hanging.
            link* w = link_get(c.h);
            mon_link(*w, FT_DM, true);
            link_phase_set(*w, LP_GONE);
            c.h = 0;
            conn_close(c, BUSYLINE);
        }
        break;
    case TC_CLOSING:
        // Ends as soon as the output is out, or at the deadline when the peer does not take it.
        if (c.out.empty() || now > c.deadline) finish(c);
        break;
    case TC_FREE: break;
    }
}

void update_interest(tcpconn& c) {
    // Asks for just what the next poll can handle. The wait set is level-triggered, so EPOLLIN on
    // a connection that may not be read would wake the box again and again.
    int want = 0;
    if (may_read(c)) want |= EPOLLIN;
    if (!c.out.empty() || c.phase == TC_CONNECTING) want |= EPOLLOUT;
    interest(c.fd, c.epev, want);
}

} // namespace

int tcp_open(const port_cfg* cfg, int n) {
    if (epfd < 0) epfd = ::epoll_create1(EPOLL_CLOEXEC);
    int usable = 0;
    nports = 0;
    for (int i = 0; i < n && i < MAXPORTS; ++i) {
        tcpport& p = ports[i + 1];
        p = tcpport{};
        p.cfg = cfg[i];
        // Counts ports that fail to open as well, so the numbers keep matching the places in the
        // configuration.
        nports = i + 1;
        if (p.cfg.kind == PK_ROUTE) {
            ++usable;
            continue;
        }
        p.fd = make_listener(p.cfg);
        if (p.fd < 0) {
            trace(2, "l2tcp", "port %d %s:%u: %s", i + 1, p.cfg.host, unsigned(p.cfg.tcpport),
                  std::strerror(errno));
            continue;
        }
        ++usable;
        trace(0, "l2tcp", "port %d %s %s:%u", i + 1, p.cfg.kind == PK_TELNET ? "telnet" : "link",
              p.cfg.host, unsigned(listen_port(i + 1)));
    }
    return usable;
}

void tcp_shutdown() {
    for (auto& c : conns)
        if (c.phase != TC_FREE) {
            // One last attempt to send, without waiting; the cleared handle then keeps finish()
            // away from the links.
            write_out(c);
            c.h = 0;
            finish(c);
        }
    for (auto& p : ports) {
        if (p.fd >= 0) {
            interest(p.fd, p.epev, 0);
            ::close(p.fd);
        }
        p = tcpport{};
    }
    nports = 0;
    if (epfd >= 0) ::close(epfd);
    epfd = -1;
}

int tcp_waitfd() { return epfd; }

int listen_port(int port) {
    if (port < 1 || port > MAXPORTS || ports[port].fd < 0) return 0;
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    // Asks the socket rather than the configuration, so a port configured as 0 shows the number
    // the kernel picked.
    if (::getsockname(ports[port].fd, reinterpret_cast<sockaddr*>(&ss), &len) < 0) return 0;
    if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
}

void tcp_poll() {
    bool room = false;
    for (auto& c : conns) room |= c.phase == TC_FREE;
    for (int i = 1; i <= nports; ++i) {
        tcpport& p = ports[i];
        if (p.fd < 0) continue;
        if (room) accept_all(p, i);
    }
    pollfd fds[MAXCONNS];
    int idx[MAXCONNS];
    int n = 0;
    for (int i = 0; i < MAXCONNS; ++i) {
        tcpconn& c = conns[i];
        if (c.phase == TC_FREE) continue;
        short ev = 0;
        if (may_read(c)) ev |= POLLIN;
        if (!c.out.empty() || c.phase == TC_CONNECTING) ev |= POLLOUT;
        fds[n] = pollfd{c.fd, ev, 0};
        // Free slots are left out of fds, so idx leads from a poll entry back to its connection.
        idx[n++] = i;
    }
    if (n) ::poll(fds, nfds_t(n), 0);
    const std::uint64_t now = l2_now();
    for (int k = 0; k < n; ++k) {
        tcpconn& c = conns[idx[k]];
        const short re = fds[k].revents;
        if (c.phase == TC_CONNECTING) {
            connecting(c, re);
            continue;
        }
        // Hang-ups and errors also go through recv, so bytes that arrived before the end are still
        // delivered. If the link has no room, read_in returns true unread and the connection lives
        // on until it has.
        if ((re & (POLLIN | POLLHUP | POLLERR)) && !read_in(c)) {
            finish(c);
            continue;
        }
        // Tried without waiting for POLLOUT, so replies produced by the read above leave in the
        // same poll.
        if (!c.out.empty()) write_out(c);
        if (c.failed) {
            finish(c);
            continue;
        }
    }
    for (auto& c : conns) {
        if (c.phase == TC_FREE) continue;
        timers(c, now);
        if (c.phase != TC_FREE) update_interest(c);
    }
    // With the table full, the listeners leave the wait set; a caller who cannot be accepted would
    // otherwise keep waking the box. They return once a slot is free.
    bool free_left = false;
    for (auto& c : conns) free_left |= c.phase == TC_FREE;
    for (int i = 1; i <= nports; ++i)
        interest(ports[i].fd, ports[i].epev, free_left ? int(EPOLLIN) : 0);
}

tcpconn* conn_new() {
    for (auto& c : conns)
        if (c.phase == TC_FREE) {
            // The slot is not reserved: it stays TC_FREE until the caller sets a phase, and a
            // second call before that returns the same one.
            c = tcpconn{};
            return &c;
        }
    return nullptr;
}

void conn_raw(tcpconn& c, const std::vector<std::uint8_t>& bytes) {
    c.out.insert(c.out.end(), bytes.begin(), bytes.end());
}

void conn_send(tcpconn& c, const char* text) {
    std::vector<std::uint8_t> out;
    tn_output(c.tn, reinterpret_cast<const std::uint8_t*>(text), int(std::strlen(text)), out);
    conn_raw(c, out);
}

void conn_close(tcpconn& c, const char* line) {
    if (line) conn_send(c, line);
    // The socket stays open here; timers() calls finish() later. A handle still set at that point
    // gets link_closed.
    c.phase = TC_CLOSING;
    c.deadline = l2_now() + CLOSE_MS;
    if (c.fd >= 0) write_out(c);
}

// ---- the port kind's side of the link operations --------------------------------------

int tcp_room(int conn) {
    if (conn < 0 || conn >= MAXCONNS || conns[conn].phase != TC_LINKED) return OUTMAX;
    // Bytes already sent but not yet cut from the buffer do not count: 5000 in out with outoff
    // 2000 are 3000 pending.
    const int pending = int(conns[conn].out.size() - conns[conn].outoff);
    return pending >= OUTMAX ? 0 : OUTMAX - pending;
}

void tcp_send(int conn, const std::uint8_t* data, int n) {
    if (conn < 0 || conn >= MAXCONNS || conns[conn].phase != TC_LINKED) return;
    tcpconn& c = conns[conn];
    std::vector<std::uint8_t> out;
    tn_output(c.tn, data, n, out);
    conn_raw(c, out);
    write_out(c);     // a failure is noticed (and the link ended) at the next poll
}

void tcp_accept(int conn) {
    if (conn >= 0 && conn < MAXCONNS && conns[conn].phase == TC_LINKED) conns[conn].since = l2_now();
}

void tcp_refuse(int conn) {
    if (conn < 0 || conn >= MAXCONNS || conns[conn].phase != TC_LINKED) return;
    // refuse() has already ended the link, so the connection lets go of it before sending the busy
    // line.
    conns[conn].h = 0;
    conn_close(conns[conn], BUSYLINE);
}

void tcp_disconnect(int conn) {
    if (conn < 0 || conn >= MAXCONNS) return;
    tcpconn& c = conns[conn];
    if (c.phase == TC_LINKED) conn_close(c, nullptr);
    else if (c.phase == TC_CONNECTING) {
        // disconnect() sets the link to LP_GONE itself, so finish() must not report link_broken
        // for it.
        c.h = 0;
        finish(c);
    }
}

const char* peerhost(int h) {
    const link* l = link_get(h);
    return l ? l->peer : "";
}

const char* uplink(int h) {
    const link* l = link_get(h);
    return l && l->telnet_login ? "TELNET" : "";
}

} // namespace vm::l2
