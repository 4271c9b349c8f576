// l2_kiss_port.cpp — the connection to each KISS TNC: TCP as a client or a
// serial line in raw mode, never blocking; the KISS parameters sent at every
// (re)connect; a lost or unreachable TNC tried again after a pause that
// doubles up to a minute; frames in and out, and the link timers, in the
// service's poll. The ports' descriptors sit in an epoll set of their own,
// which itself sits in the service's wait set, so an idle box sleeps in the
// kernel until a TNC sends.
#include "link/l2_kiss.h"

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
#include <termios.h>
#include <unistd.h>

namespace vm::l2 {

// Each port moves between KP_DOWN, KP_CONNECTING and KP_UP. kiss_open() fills the first nkiss
// entries of kports and tries to open each; after that kiss_poll() drives them, and a failed open,
// connect, read or write ends in down(), which sets the time of the next attempt. Received bytes
// go through the port's decoder to ax_input(); frames to send are encoded onto p.out, whose unsent
// part starts at p.outoff.
kissport kports[MAXPORTS];
int nkiss = 0;

namespace {

int kep = -1;                 // the ports' wait set
int outer = -1;               // the service's wait set holding kep

// p.epev holds the mask last given to the kernel, or -1 while the descriptor is not in the set:
// that chooses between add and modify, and an unchanged mask costs no system call.
void interest(kissport& p, int want) {
    if (kep < 0 || p.fd < 0 || want == p.epev) return;
    epoll_event ev{};
    ev.events = std::uint32_t(want);
    ev.data.fd = p.fd;
    ::epoll_ctl(kep, p.epev < 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, p.fd, &ev);
    p.epev = want;
}

void close_fd(kissport& p) {
    if (p.fd < 0) return;
    if (kep >= 0 && p.epev >= 0) ::epoll_ctl(kep, EPOLL_CTL_DEL, p.fd, nullptr);
    ::close(p.fd);
    p.fd = -1;
    p.epev = -1;
}

void where(const kissport& p, char* out, std::size_t size) {
    if (p.cfg.kiss.serial) std::snprintf(out, size, "%s", p.cfg.kiss.device);
    else std::snprintf(out, size, "%s:%u", p.cfg.host, unsigned(p.cfg.tcpport));
}

void down(kissport& p, const char* why) {
    close_fd(p);
    p.phase = KP_DOWN;
    // Dropped, so that the next connection does not begin with the tail of a half-sent frame.
    p.out.clear();
    p.outoff = 0;
    // The current pause is used first and doubled for the next failure; up() sets it back to the
    // minimum. The trace rounds up to whole seconds: 1500 ms gives (1500 + 999) / 1000 = 2.
    p.retry_at = l2_now() + p.backoff;
    char w[112];
    where(p, w, sizeof w);
    trace(p.was_up ? 1 : 0, "l2kiss", "port %d %s: %s, again in %u s", p.number, w, why,
          (p.backoff + 999) / 1000);
    p.was_up = false;
    p.backoff = std::min(2 * p.backoff, KISS_RETRY_MAX_MS);
}

// What the kernel does not take now waits for kiss_poll(). An error calls down(), so callers must
// look at p.phase again before they go on using the port.
void write_out(kissport& p) {
    while (p.outoff < p.out.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error here instead of a
        // SIGPIPE, which by default ends the process.
        const ssize_t k = p.cfg.kiss.serial
            ? ::write(p.fd, p.out.data() + p.outoff, p.out.size() - p.outoff)
            : ::send(p.fd, p.out.data() + p.outoff, p.out.size() - p.outoff, MSG_NOSIGNAL);
        if (k > 0) {
            p.outoff += std::size_t(k);
            continue;
        }
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
        down(p, k < 0 ? std::strerror(errno) : "write failed");
        return;
    }
    if (p.outoff == p.out.size()) {
        p.out.clear();
        p.outoff = 0;
    } else if (p.outoff > 4096) {
        // Sent bytes are cut off only once they pass 4096, so small partial writes do not move the
        // rest each time: with 6000 of 10000 bytes sent, 4000 move to the front.
        p.out.erase(p.out.begin(), p.out.begin() + long(p.outoff));
        p.outoff = 0;
    }
}

void queue_kiss(kissport& p, const std::uint8_t* bytes, int n) {
    if (n > 0) p.out.insert(p.out.end(), bytes, bytes + n);
}

// The TNC is there: a fresh decoder, and the parameters of the line.
void up(kissport& p) {
    p.phase = KP_UP;
    p.backoff = KISS_RETRY_MIN_MS;
    p.was_up = true;
    p.dec = kiss::decoder{};
    const struct {
        kiss::param prm;
        int value;
    } params[] = {
        {kiss::param::txdelay, p.cfg.kiss.txdelay},   {kiss::param::persist, p.cfg.kiss.persist},
        {kiss::param::slottime, p.cfg.kiss.slottime}, {kiss::param::txtail, p.cfg.kiss.txtail},
        {kiss::param::fullduplex, p.cfg.kiss.duplex},
    };
    for (const auto& x : params) {
        // A negative value is left out, so the TNC keeps the setting it has.
        if (x.value < 0) continue;
        std::uint8_t buf[8];
        const int n = kiss::encode_param(p.cfg.kiss.kissport, x.prm, std::uint8_t(x.value), buf);
        queue_kiss(p, buf, n);
    }
    char w[112];
    where(p, w, sizeof w);
    trace(0, "l2kiss", "port %d %s: TNC connected", p.number, w);
    // The queue was empty until now, so the parameters go ahead of any frame. This write can fail,
    // so the port may be down again when up() returns.
    write_out(p);
}

speed_t speed_code(unsigned bps) {
    switch (bps) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B9600;
    }
}

void open_serial(kissport& p) {
    p.fd = ::open(p.cfg.kiss.device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (p.fd < 0) return down(p, std::strerror(errno));
    termios t{};
    if (::tcgetattr(p.fd, &t) < 0) return down(p, std::strerror(errno));
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~tcflag_t(CRTSCTS);
    t.c_cc[VMIN] = 1;           // with O_NONBLOCK: EAGAIN when empty (0 would read as end of file)
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, speed_code(p.cfg.kiss.speed));
    ::cfsetospeed(&t, speed_code(p.cfg.kiss.speed));
    if (::tcsetattr(p.fd, TCSANOW, &t) < 0) return down(p, std::strerror(errno));
    up(p);
}

void open_tcp(kissport& p) {
    const bool v6 = std::strchr(p.cfg.host, ':') != nullptr;
    p.fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (p.fd < 0) return down(p, std::strerror(errno));
    sockaddr_storage ss{};
    socklen_t len;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(p.cfg.tcpport);
        inet_pton(AF_INET6, p.cfg.host, &a->sin6_addr);
        len = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&ss);
        a->sin_family = AF_INET;
        a->sin_port = htons(p.cfg.tcpport);
        inet_pton(AF_INET, p.cfg.host, &a->sin_addr);
        len = sizeof *a;
    }
    // Without TCP_NODELAY a small KISS frame could be held back until earlier data is
    // acknowledged.
    const int one = 1;
    ::setsockopt(p.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(p.fd, reinterpret_cast<sockaddr*>(&ss), len) == 0) return up(p);
    if (errno != EINPROGRESS) return down(p, std::strerror(errno));
    p.phase = KP_CONNECTING;
}

void try_open(kissport& p) {
    if (p.cfg.kiss.serial) open_serial(p);
    else open_tcp(p);
}

void connecting(kissport& p) {
    pollfd q{p.fd, POLLOUT, 0};
    // The zero timeout only asks. A connect that failed makes the socket ready too, so SO_ERROR
    // has to tell success from failure.
    if (::poll(&q, 1, 0) <= 0) return;
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err) down(p, std::strerror(err));
    else up(p);
}

// Reads what the TNC has sent (a bounded amount per poll, so one busy TNC
// does not hold the box); frames go to the links as they complete.
void read_in(int idx) {
    kissport& p = kports[idx];
    std::uint8_t buf[4096];
    // At most 8 * 4096 = 32768 bytes per call; the rest waits for the next poll. The phase is
    // checked each round because a send made while a frame is handled can fail and take the port
    // down.
    for (int rounds = 0; rounds < 8 && p.phase == KP_UP; ++rounds) {
        const ssize_t k = ::read(p.fd, buf, sizeof buf);
        if (k > 0) {
            for (ssize_t i = 0; i < k; ++i)
                if (p.dec.put(buf[i]) && p.dec.port() == p.cfg.kiss.kissport) ax_input(idx, p.dec.frame());
            continue;
        }
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        down(p, k == 0 ? "closed by the TNC" : std::strerror(errno));
        return;
    }
}

void update_interest(kissport& p) {
    if (p.fd < 0) return;
    int want = 0;
    if (p.phase == KP_UP) want |= EPOLLIN;
    // EPOLLOUT only while a connect or unsent bytes wait for it: an idle socket is nearly always
    // writable and would wake the service again and again.
    if (p.phase == KP_CONNECTING || p.outoff < p.out.size()) want |= EPOLLOUT;
    interest(p, want);
}

// A telnet, link or route line owns the number of its place in cfg, j + 1, even when it comes
// after the KISS line: with a telnet line third, a KISS port asking for 3 is skipped.
bool number_taken(const port_cfg* cfg, int n, int number, int upto) {
    for (int j = 0; j < n; ++j) {
        const port_kind k = cfg[j].kind;
        if ((k == PK_TELNET || k == PK_LINK || k == PK_ROUTE) && j + 1 == number) return true;
    }
    for (int i = 0; i < upto; ++i)
        if (kports[i].number == number) return true;
    return false;
}

// Zero leaves the default of link_params in place; v22 has no such mark and is copied as it is.
ax25::link_params params_of(const kiss_cfg& k) {
    ax25::link_params lp;
    if (k.paclen) lp.paclen = k.paclen;
    if (k.maxframe) lp.maxframe = k.maxframe;
    if (k.retries) lp.retries = k.retries;
    if (k.frack) lp.frack = k.frack;
    if (k.resptime) lp.resptime = k.resptime;
    if (k.check) lp.check = k.check;
    lp.v22 = k.v22;
    return lp;
}

} // namespace

int kiss_open(const port_cfg* cfg, int n, int waitfd) {
    kiss_shutdown();
    for (int j = 0; j < n; ++j)
        if (cfg[j].kind == PK_AXROUTE && naxroutes < MAXPORTS) axroutes[naxroutes++] = cfg[j];
    for (int j = 0; j < n; ++j) {
        if (cfg[j].kind != PK_KISS) continue;
        const int number = cfg[j].kiss.number ? cfg[j].kiss.number : j + 1;
        if (number_taken(cfg, n, number, nkiss)) {
            trace(2, "l2ports", "line %d skipped: port %d is already in use", cfg[j].line, number);
            continue;
        }
        kissport& p = kports[nkiss++];
        p = kissport{};
        p.cfg = cfg[j];
        p.number = number;
        addr_to_call(p.cfg.call, p.call);
        p.lp = params_of(p.cfg.kiss);
    }
    if (nkiss == 0) return 0;
    // An epoll descriptor is readable when something in its set is ready, so kep passes the ports'
    // events on to the outer set. kiss_poll() tries each port itself, so the ports still work
    // without kep.
    kep = ::epoll_create1(EPOLL_CLOEXEC);
    outer = waitfd;
    if (kep >= 0 && outer >= 0) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = kep;
        ::epoll_ctl(outer, EPOLL_CTL_ADD, kep, &ev);
    }
    for (int i = 0; i < nkiss; ++i) {
        char w[112];
        where(kports[i], w, sizeof w);
        trace(0, "l2kiss", "port %d kiss %s %s", kports[i].number, kports[i].cfg.kiss.serial ? "serial" : "tcp", w);
        try_open(kports[i]);
        update_interest(kports[i]);
    }
    return nkiss;
}

void kiss_shutdown() {
    for (int i = 0; i < nkiss; ++i) {
        if (kports[i].phase == KP_UP) write_out(kports[i]);   // the last DISC or DM, if it fits
        close_fd(kports[i]);
        kports[i] = kissport{};
    }
    nkiss = 0;
    ax_reset();
    if (kep >= 0) {
        if (outer >= 0) ::epoll_ctl(outer, EPOLL_CTL_DEL, kep, nullptr);
        ::close(kep);
    }
    kep = outer = -1;
}

// The order matters: opening, connecting and reading come first, so a port that comes up is read
// in the same call; the link timers run after that; last, leftover bytes are written and the epoll
// masks set to match the new state.
void kiss_poll() {
    if (nkiss == 0) return;
    const std::uint64_t now = l2_now();
    for (int i = 0; i < nkiss; ++i) {
        kissport& p = kports[i];
        if (p.phase == KP_DOWN && now >= p.retry_at) try_open(p);
        if (p.phase == KP_CONNECTING) connecting(p);
        if (p.phase == KP_UP) read_in(i);
    }
    ax_tick(l2_now());
    for (int i = 0; i < nkiss; ++i) {
        kissport& p = kports[i];
        if (p.phase == KP_UP && p.outoff < p.out.size()) write_out(p);
        update_interest(p);
    }
}

// Shortens the caller's sleep to the next link timer or retry, as neither makes a descriptor
// ready. With ms = 1000, now = 5000 and a retry due at 5300 it gives 300; something overdue gives
// 0.
unsigned kiss_wait(unsigned ms) {
    if (nkiss == 0) return ms;
    std::uint64_t due = ax_deadline();
    for (int i = 0; i < nkiss; ++i)
        if (kports[i].phase == KP_DOWN) due = std::min(due, kports[i].retry_at);
    const std::uint64_t now = l2_now();
    if (due <= now) return 0;
    return unsigned(std::min<std::uint64_t>(ms, due - now));
}

void kiss_port_send(int port, const ax25::frame& f) {
    if (port < 0 || port >= nkiss) return;
    kissport& p = kports[port];
    if (p.phase != KP_UP) return;             // the machine repeats what matters
    std::uint8_t raw[ax25::MAXFRAME];
    const int n = ax25::encode(f, raw);
    if (n < 0) {
        trace(2, "l2kiss", "port %d: frame not encodable", p.number);
        return;
    }
    // Checked before the frame is added, so the queue can pass KISS_OUTMAX by one encoded frame.
    if (p.out.size() - p.outoff > KISS_OUTMAX) return;   // the TNC does not take them
    std::uint8_t kbuf[kiss::encoded_max(ax25::MAXFRAME)];
    const int k = kiss::encode(p.cfg.kiss.kissport, std::span<const std::uint8_t>(raw, std::size_t(n)), kbuf);
    if (k < 0) return;
    queue_kiss(p, kbuf, k);
    ax_monitor(f, p.number, true);
    write_out(p);
}

int kiss_port_index(int number) {
    for (int i = 0; i < nkiss; ++i)
        if (kports[i].number == number) return i;
    return -1;
}

bool kiss_port_up(int number) {
    const int i = kiss_port_index(number);
    return i >= 0 && kports[i].phase == KP_UP;
}

} // namespace vm::l2
