// ax25_channel.h — an in-process radio channel for link-machine tests: two
// stations, frames delayed by their air time and the hops of the path, and
// deterministic faults (drops, duplicates, reordering within a burst, lost
// bursts, a dead channel). link_pair runs two machines over it on the
// virtual clock with owners that write and read byte streams.
#pragma once

#include "link/ax25_link.h"
#include "platform/clock.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace vm::test {

struct channel_conditions {
    const char* name = "clean";
    int drop_pct = 0;          // each frame lost with this chance
    int dup_pct = 0;           // each frame arrives twice, the copy right after it
    int reorder_pct = 0;       // a frame overtakes the one sent before it in the same burst
    int burst_every = 0;       // after about this many frames a burst is lost ...
    int burst_len = 0;         // ... of this many frames
    int ndigi = 0;             // digipeaters on the path (air time and delay per hop)
    unsigned baud = 9600;
    unsigned hop_ms = 10;      // delay per hop (TX delay)
};

// splitmix64: the same faults on every run.
class prng {
public:
    explicit prng(std::uint64_t seed) : _s(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (_s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    bool chance(int pct) { return pct > 0 && int(next() % 100) < pct; }
private:
    std::uint64_t _s;
};

struct logged_frame {
    int from;
    ax25::ftype type;
    bool command;
    bool pf;
    std::uint8_t nr, ns;
    std::size_t len;
    bool lost;
};

inline std::size_t frame_bytes(const ax25::frame& f) {
    return 14 + 7 * std::size_t(f.ndigi) + (f.mod128 ? 2 : 1) + (f.has_pid ? 1 : 0)
           + f.info.size() + 2;
}

class lossy_channel {
public:
    lossy_channel(const channel_conditions& c, std::uint64_t seed) : _c(c), _rng(seed) {}

    bool dead = false;                   // every frame lost
    bool drop_next[2] = {false, false};  // lose the next frame sent by this station
    std::vector<logged_frame> log;
    std::uint64_t delivered = 0;

    void send(int from, const ax25::frame& f) {
        const std::uint64_t now = platform::mono_ms();
        const std::uint64_t air = std::max<std::uint64_t>(1, frame_bytes(f) * 8000 / _c.baud);
        const std::uint64_t start = std::max(now, _air_free[from]);
        _air_free[from] = start + air;
        // Digipeaters repeat in order: a short frame never overtakes a long one.
        const std::uint64_t due = std::max(start + std::uint64_t(_c.ndigi + 1) * (air + _c.hop_ms),
                                           _last_due[from]);
        _last_due[from] = due;
        bool lost = dead || drop_next[from] || _rng.chance(_c.drop_pct) || in_burst();
        drop_next[from] = false;
        log.push_back({from, f.type, f.command, f.pf, f.nr, f.ns, f.info.size(), lost});
        if (lost) return;
        ax25::frame g = f;
        for (int i = 0; i < g.ndigi; ++i) g.digi[i].bit = true;   // every hop repeated it
        const std::uint64_t order = ++_order;
        _q.push_back({due, order, 1 - from, now, g});
        if (_rng.chance(_c.reorder_pct) && _q.size() >= 2) {
            auto& prev = _q[_q.size() - 2];
            auto& last = _q.back();
            if (prev.to == last.to && prev.sent == last.sent) std::swap(prev.due, last.due);
        }
        if (_rng.chance(_c.dup_pct)) _q.push_back({_q.back().due, ++_order, 1 - from, now, g});
    }

    std::uint64_t next_due() const {
        std::uint64_t d = ax25::NO_DEADLINE;
        for (const auto& e : _q) d = std::min(d, e.due);
        return d;
    }

    // Hands every frame due by now to deliver(to, frame), in order of arrival.
    void deliver(const std::function<void(int, const ax25::frame&)>& fn) {
        const std::uint64_t now = platform::mono_ms();
        for (;;) {
            auto best = _q.end();
            for (auto it = _q.begin(); it != _q.end(); ++it)
                if (it->due <= now && (best == _q.end() || it->due < best->due
                                       || (it->due == best->due && it->order < best->order)))
                    best = it;
            if (best == _q.end()) return;
            const entry e = std::move(*best);
            _q.erase(best);
            ++delivered;
            fn(e.to, e.f);
        }
    }

    int count(int from, ax25::ftype t) const {
        int n = 0;
        for (const auto& l : log) n += l.from == from && l.type == t;
        return n;
    }

private:
    struct entry {
        std::uint64_t due, order;
        int to;
        std::uint64_t sent;
        ax25::frame f;
    };

    bool in_burst() {
        if (_c.burst_every <= 0) return false;
        if (_burst_left > 0) {
            --_burst_left;
            return true;
        }
        if (++_since_burst >= _c.burst_every && _rng.chance(50)) {
            _since_burst = 0;
            _burst_left = _c.burst_len - 1;
            return true;
        }
        return false;
    }

    channel_conditions _c;
    prng _rng;
    std::vector<entry> _q;
    std::uint64_t _air_free[2] = {0, 0};
    std::uint64_t _last_due[2] = {0, 0};
    std::uint64_t _order = 0;
    int _since_burst = 0;
    int _burst_left = 0;
};

// A line of the system log (trace levels 1 and up) holds this text.
inline bool syslog_has(const char* text) {
    std::ifstream in("trace/syslog.vmr", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.find(text) != std::string::npos;
}

inline ax25::callsign call(const char* c, std::uint8_t ssid = 0) {
    ax25::callsign s;
    for (int i = 0; i < 6 && c[i]; ++i) s.call[i] = c[i];
    s.ssid = ssid;
    return s;
}

// What a station's owner sends and has received.
struct stream_owner {
    std::vector<std::uint8_t> out;
    std::size_t written = 0;
    std::vector<std::uint8_t> in;
    bool reading = true;
};

inline std::vector<std::uint8_t> pattern_bytes(std::size_t n, std::uint64_t seed) {
    prng r(seed);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = std::uint8_t(r.next());
    return v;
}

// Station 0 ("DL1ABC") calls station 1 ("DB0XYZ-8"); station 1's port hands
// its first SABM(E) to its machine and accepts it at once.
class link_pair {
public:
    link_pair(const channel_conditions& c, const ax25::link_params& pa,
              const ax25::link_params& pb, std::uint64_t seed = 1)
        : ch(c, seed),
          a(addr(c, true), pa, [this](const ax25::frame& f) { ch.send(0, f); }),
          b(addr(c, false), pb, [this](const ax25::frame& f) { ch.send(1, f); }) {}

    lossy_channel ch;
    ax25::data_link a, b;
    stream_owner own[2];
    bool auto_accept = true;
    int offered_new[2] = {0, 0};         // SABM(E)s left for a new link

    ax25::data_link& at(int i) { return i == 0 ? a : b; }

    // Frames due, timers due, then the owners.
    void process() {
        ch.deliver([this](int to, const ax25::frame& f) {
            if (at(to).on_frame(f) == ax25::rx_result::offer_new) ++offered_new[to];
        });
        const std::uint64_t now = platform::mono_ms();
        a.tick(now);
        b.tick(now);
        if (auto_accept && b.link_state_code() == 4) (void)b.accept();
        for (int i = 0; i < 2; ++i) owner(i);
    }

    // The clock on to the next event, at most to limit; false when nothing is pending.
    bool advance(std::uint64_t limit) {
        const std::uint64_t now = platform::mono_ms();
        std::uint64_t next = std::min({ch.next_due(), a.next_deadline(), b.next_deadline()});
        if (next == ax25::NO_DEADLINE) return false;
        next = std::min(next, limit);
        if (next > now) platform::advance_ms(next - now);
        return true;
    }

    void step(std::uint64_t limit) {
        process();
        advance(limit);
    }

    // Runs until done() or the virtual clock has gone max_ms on; true when done.
    bool run_until(const std::function<bool()>& done, std::uint64_t max_ms) {
        const std::uint64_t limit = platform::mono_ms() + max_ms;
        for (;;) {
            process();
            if (done()) return true;
            if (platform::mono_ms() >= limit || !advance(limit)) return false;
        }
    }

    bool connect(std::uint64_t max_ms = 600000) {
        if (a.connect() != 0) return false;
        return run_until([this] { return a.link_state_code() == 5 && b.link_state_code() == 5; },
                         max_ms);
    }

    bool transferred() const {
        return own[0].written == own[0].out.size() && own[1].written == own[1].out.size()
               && own[1].in.size() == own[0].out.size() && own[0].in.size() == own[1].out.size();
    }

private:
    static ax25::link_addr addr(const channel_conditions& c, bool caller) {
        ax25::link_addr l;
        l.local = caller ? call("DL1ABC") : call("DB0XYZ", 8);
        l.remote = caller ? call("DB0XYZ", 8) : call("DL1ABC");
        l.ndigi = c.ndigi;
        for (int i = 0; i < c.ndigi; ++i)
            l.digi[i] = call(caller ? "DIGI" : "DIGI", std::uint8_t(caller ? i + 1 : c.ndigi - i));
        return l;
    }

    // The box's way: 256 bytes whenever there is room, then "send now".
    void owner(int i) {
        ax25::data_link& l = at(i);
        stream_owner& o = own[i];
        while (o.written < o.out.size() && l.room(256)) {
            const std::size_t n = std::min<std::size_t>(256, o.out.size() - o.written);
            const std::size_t took = l.write({o.out.data() + o.written, n});
            o.written += took;
            l.push();
            if (took == 0) break;
        }
        if (o.reading) {
            std::uint8_t buf[1024];
            for (std::size_t n; (n = l.read(buf)) > 0;) o.in.insert(o.in.end(), buf, buf + n);
        }
    }
};

// One machine and a scripted peer: the test hands it frames and looks at
// what it sent.
class probe {
public:
    explicit probe(const ax25::link_params& p = {})
        : l(addr(), p, [this](const ax25::frame& f) { sent.push_back(f); }) {}

    std::vector<ax25::frame> sent;
    ax25::data_link l;

    ax25::frame from_peer(ax25::ftype t, bool command, bool pf, std::uint8_t nr = 0,
                          std::uint8_t ns = 0, std::vector<std::uint8_t> info = {}) const {
        ax25::frame f;
        f.dest = call("DB0XYZ", 8);
        f.source = call("DL1ABC");
        f.command = command;
        f.dest.bit = command;
        f.source.bit = !command;
        f.type = t;
        f.pf = pf;
        f.nr = nr;
        f.ns = ns;
        f.mod128 = l.mod128();
        f.has_pid = t == ax25::ftype::I || t == ax25::ftype::UI;
        f.info = std::move(info);
        return f;
    }
    ax25::rx_result give(ax25::ftype t, bool command, bool pf, std::uint8_t nr = 0,
                         std::uint8_t ns = 0, std::vector<std::uint8_t> info = {}) {
        return l.on_frame(from_peer(t, command, pf, nr, ns, std::move(info)));
    }
    // An incoming link, accepted; what it sent so far is forgotten.
    void accepted(bool extended = false) {
        give(extended ? ax25::ftype::SABME : ax25::ftype::SABM, true, true);
        (void)l.accept();
        sent.clear();
    }
    void advance(std::uint64_t ms) {
        platform::advance_ms(ms);
        l.tick(platform::mono_ms());
    }
    void write(std::size_t n, std::uint8_t fill = 'x') {
        std::vector<std::uint8_t> v(n, fill);
        (void)l.write(v);
        l.push();
    }
    int count(ax25::ftype t) const {
        int n = 0;
        for (const auto& f : sent) n += f.type == t;
        return n;
    }

private:
    static ax25::link_addr addr() {
        ax25::link_addr a;
        a.local = call("DB0XYZ", 8);
        a.remote = call("DL1ABC");
        return a;
    }
};

} // namespace vm::test
