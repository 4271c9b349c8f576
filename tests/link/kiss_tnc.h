// kiss_tnc.h — a test TNC for the box's kiss ports: a small KISS server (a TCP
// listener on loopback, or the master side of a pty pair) with stations
// behind it that are link machines of our own. Frames from the stations reach
// the box with their path marked as repeated, as after the digipeaters; the
// stations answer connections to the calls they listen on. Runs inside a
// kernel task: poll() does one round, run_until() waits on the descriptor.
#pragma once

#include "link/ax25_link.h"
#include "link/kiss.h"

#include "kernel/box.h"
#include "kernel/iowait.h"
#include "link/link.h"
#include "kernel/task.h"
#include "platform/clock.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace vm::test {

inline ax25::callsign kcall(const char* text) {
    ax25::callsign c;
    (void)ax25::parse_call(text, c);
    return c;
}

struct kiss_station {
    std::unique_ptr<ax25::data_link> dl;
    std::string in;                        // what the box sent
    bool reading = true;
};

class kiss_tnc {
public:
    ~kiss_tnc() { close_all(); }

    // ---- the KISS server ---------------------------------------------------------------
    int listen_tcp(int port = 0) {
        lfd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(lfd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(std::uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(lfd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(lfd_, 4) != 0) return 0;
        socklen_t len = sizeof a;
        ::getsockname(lfd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        return port_;
    }
    // The master of a pty pair; returns the slave's device name.
    std::string open_pty() {
        fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0 || ::grantpt(fd_) != 0 || ::unlockpt(fd_) != 0) return "";
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
        pty_ = true;
        return ::ptsname(fd_);
    }
    // The TNC goes away (connection and listener closed) and comes back on
    // the same port.
    void restart() {
        close_all();
        dec_ = kiss::decoder{};
        stations_.clear();
        answered_ = nullptr;
        listen_tcp(port_);
    }
    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int accepted = 0;                      // connections taken
    std::string raw;                       // every byte the box sent, KISS commands included

    // ---- stations ---------------------------------------------------------------------
    ax25::link_params params;
    bool mark_repeated = true;             // frames to the box come with their path repeated
    std::vector<ax25::frame> heard;        // every frame from the box

    // A station `local` with a link to `remote` over the digipeaters (our order).
    kiss_station& station(const char* local, const char* remote, std::vector<const char*> via = {}) {
        ax25::link_addr a;
        a.local = kcall(local);
        a.remote = kcall(remote);
        a.ndigi = int(via.size());
        for (int i = 0; i < a.ndigi; ++i) a.digi[i] = kcall(via[std::size_t(i)]);
        auto st = std::make_unique<kiss_station>();
        st->dl = std::make_unique<ax25::data_link>(a, params, [this](const ax25::frame& f) { send(f); });
        stations_.push_back(std::move(st));
        return *stations_.back();
    }
    void listen_call(const char* call) { listen_.push_back(kcall(call)); }
    kiss_station* answered() { return answered_; }   // the last station made by a connection of the box

    // A raw frame to the box, as it is.
    void send(const ax25::frame& f0) {
        if (fd_ < 0) return;
        ax25::frame f = f0;
        for (int i = 0; i < f.ndigi; ++i) f.digi[i].bit = mark_repeated;
        std::uint8_t raw[ax25::MAXFRAME], k[kiss::encoded_max(ax25::MAXFRAME)];
        const int n = ax25::encode(f, raw);
        if (n < 0) return;
        const int m = kiss::encode(0, std::span<const std::uint8_t>(raw, std::size_t(n)), k);
        if (m > 0) out_.insert(out_.end(), k, k + m);
        flush();
    }

    // One round: accept, read, hand frames over, timers, owners.
    void poll() {
        if (lfd_ >= 0 && fd_ < 0) {
            fd_ = ::accept4(lfd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd_ >= 0) ++accepted;
        }
        if (fd_ < 0) return;
        std::uint8_t buf[4096];
        for (;;) {
            const ssize_t k = ::read(fd_, buf, sizeof buf);
            if (k > 0) {
                raw.append(reinterpret_cast<const char*>(buf), std::size_t(k));
                for (ssize_t i = 0; i < k; ++i)
                    if (dec_.put(buf[i])) frame_in(dec_.frame());
                continue;
            }
            if (k == 0 || (k < 0 && errno != EAGAIN && errno != EINTR && !(pty_ && errno == EIO))) {
                ::close(fd_);
                fd_ = -1;
            }
            break;
        }
        const std::uint64_t now = platform::mono_ms();
        for (auto& st : stations_) {
            if (st->dl->next_deadline() <= now) st->dl->tick(now);
            if (st->reading) {
                char b[1024];
                for (std::size_t n; (n = st->dl->read({reinterpret_cast<std::uint8_t*>(b), sizeof b})) > 0;)
                    st->in.append(b, n);
            }
            if (st->dl->link_state_code() == 4) (void)st->dl->accept();
        }
        flush();
    }

    // Polls and sleeps (on the descriptor) until cond holds or ms have passed.
    bool run_until(const std::function<bool()>& cond, unsigned ms) {
        const std::uint64_t end = platform::mono_ms() + ms;
        for (;;) {
            poll();
            if (cond()) return true;
            if (platform::mono_ms() >= end) return false;
            if (fd_ >= 0) (void)wait_fd(fd_, POLLIN, 55);
            else wdelay(55);
        }
    }

    static void write(kiss_station& st, const std::string& text) {
        (void)st.dl->write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        st.dl->push();
    }

private:
    void flush() {
        while (fd_ >= 0 && !out_.empty()) {
            const ssize_t k = ::write(fd_, out_.data(), out_.size());
            if (k <= 0) break;
            out_.erase(out_.begin(), out_.begin() + k);
        }
    }

    void frame_in(std::span<const std::uint8_t> bytes) {
        ax25::frame f;
        if (ax25::decode(bytes, false, f) != 0 && ax25::decode(bytes, true, f) != 0) return;
        kiss_station* st = find(f);
        if (st && st->dl->mod128() != f.mod128) {
            ax25::frame g;
            if (ax25::decode(bytes, st->dl->mod128(), g) == 0) f = g;
        }
        heard.push_back(f);
        if ((!st || st->dl->finished()) && (f.type == ax25::ftype::SABM || f.type == ax25::ftype::SABME)) {
            for (const auto& c : listen_)
                if (same(c, f.dest)) {
                    std::vector<std::string> via;
                    for (int i = f.ndigi - 1; i >= 0; --i) {
                        char t[10];
                        ax25::call_text(f.digi[i], t);
                        via.push_back(t);
                    }
                    std::vector<const char*> v;
                    for (auto& s : via) v.push_back(s.c_str());
                    char l[10], r[10];
                    ax25::call_text(f.dest, l);
                    ax25::call_text(f.source, r);
                    st = answered_ = &station(l, r, v);
                    break;
                }
        }
        if (st) (void)st->dl->on_frame(f);
    }

    static bool same(const ax25::callsign& a, const ax25::callsign& b) {
        return a.ssid == b.ssid && std::strcmp(a.call, b.call) == 0;
    }

    kiss_station* find(const ax25::frame& f) {
        kiss_station* best = nullptr;
        for (auto& st : stations_)
            if (same(st->dl->addr().local, f.dest) && same(st->dl->addr().remote, f.source)
                && !st->dl->finished())
                best = st.get();
        if (best) return best;
        for (auto& st : stations_)
            if (same(st->dl->addr().local, f.dest) && same(st->dl->addr().remote, f.source))
                best = st.get();
        return best;
    }

    void close_all() {
        if (fd_ >= 0) ::close(fd_);
        if (lfd_ >= 0) ::close(lfd_);
        fd_ = lfd_ = -1;
        out_.clear();
    }

    int lfd_ = -1, fd_ = -1, port_ = 0;
    bool pty_ = false;
    kiss::decoder dec_;
    std::vector<std::uint8_t> out_;
    std::vector<std::unique_ptr<kiss_station>> stations_;
    std::vector<ax25::callsign> listen_;
    kiss_station* answered_ = nullptr;
};

// ---- running test TNCs inside the kernel ------------------------------------------------

inline std::vector<kiss_tnc*>& tncs() {
    static std::vector<kiss_tnc*> t;
    return t;
}

inline std::string& monitored() {
    static std::string m;
    return m;
}

// What the monitor has queued, formatted, appended to monitored().
inline void drain_monitor() {
    while (const l2::frameblock* f = l2::monitor_next()) {
        char text[2048];
        monformat(*f, text, sizeof text);
        monitored() += text;
        l2::monitor_done();
    }
}

inline bool& pump_stop() {
    static bool s = false;
    return s;
}

// Task "tnc": every test TNC polled, waiting on the first one's descriptor.
inline void tnc_pump(char*) {
    while (!box.shutdown_req && !pump_stop()) {
        for (kiss_tnc* t : tncs()) t->poll();
        drain_monitor();
        // A pty master without its slave reports a hang-up at once: sleep then.
        const int fd = tncs().empty() ? -1 : tncs()[0]->fd();
        if (fd < 0 || (wait_fd(fd, POLLIN, 55) & (POLLHUP | POLLERR))) wdelay(55);
    }
}

} // namespace vm::test
