// One link machine against a peer made of the fuzz input: a sequence of
// operations — frames decoded from the input's bytes (raw chunks in either
// modulo, or fields put together and encoded first so that N(R) and N(S)
// reach the window), time moving on, and the owner's calls. After every step
// and on every frame the machine sends, its own rules must hold: states and
// link codes in range, every frame sent a valid frame of the link's modulo, I
// frames no longer than N1, at most k new frames beyond an acknowledgement
// the peer gave, and a frame sent again carrying the bytes it first carried.
//
// Input: byte 0 chooses the parameters; then operations, each one byte of
// kind (low nibble) and flags (high nibble), then its arguments (see step()).
#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "config/params.h"
#include "link/ax25_frame.h"
#include "link/ax25_link.h"
#include "platform/clock.h"

namespace {

using namespace vm::ax25;

struct input {
    const std::uint8_t* p;
    std::size_t left;
    bool empty() const { return left == 0; }
    std::uint8_t byte() {
        if (left == 0) return 0;
        --left;
        return *p++;
    }
};

callsign make_call(const char* c, std::uint8_t ssid) {
    callsign s;
    for (int i = 0; i < 6 && c[i]; ++i) s.call[i] = c[i];
    s.ssid = ssid;
    return s;
}

[[noreturn]] void fail() { std::abort(); }

class harness {
public:
    explicit harness(const link_params& p, int ndigi)
        : _link(addr(ndigi), p, [this](const frame& f) { sent(f); }) {}

    void run(input& in) {
        while (!in.empty()) {
            step(in);
            check();
        }
    }

private:
    static link_addr addr(int ndigi) {
        link_addr a;
        a.local = make_call("DB0XYZ", 8);
        a.remote = make_call("DL1ABC", 0);
        a.ndigi = ndigi;
        for (int i = 0; i < ndigi; ++i) a.digi[i] = make_call("DIGI", std::uint8_t(i + 1));
        return a;
    }

    int mod() const { return _link.mod128() ? 128 : 8; }
    int diff(int a, int b) const { return ((a - b) % mod() + mod()) % mod(); }

    // A new link epoch: sequence numbers start at 0 and V(A) is 0.
    void link_up() {
        _acks.reset();
        _acks.set(0);
        _seen.reset();
        for (auto& s : _first) s.clear();
    }

    void sent(const frame& f) {
        const bool up = _link.state() == link_state::s3_connected
                        || _link.state() == link_state::s4_timer_recovery;
        if (up && !_was_up) link_up();                   // I frames go out on the way up
        _was_up = up;
        static std::uint8_t buf[MAXFRAME];
        if (encode(f, buf) < 0) fail();                  // N(R), N(S), info within bounds
        const bool numbered = f.type == ftype::I || f.type == ftype::RR || f.type == ftype::RNR
                              || f.type == ftype::REJ || f.type == ftype::SREJ;
        if (numbered && f.mod128 != _link.mod128()) fail();
        if (f.type == ftype::SREJ) fail();               // never sent
        const link_stats& st = _link.stats();
        if (f.type == ftype::I) {
            if (f.info.empty()) fail();
            const bool resend = st.i_resent != _resent_seen;
            _resent_seen = st.i_resent;
            if (resend) {
                // Only a frame sent in this epoch goes again, with its own bytes
                // (cut before an XID may have lowered N1).
                if (_seen[f.ns] && _first[f.ns] != f.info) fail();
            } else {
                if (f.info.size() > std::size_t(_link.n1())) fail();
                // A new frame lies within k of some acknowledgement the peer gave.
                bool in_window = false;
                for (int c = 0; c < mod() && !in_window; ++c)
                    in_window = _acks[std::size_t(c)] && diff(f.ns, c) < _link.window();
                if (!in_window) fail();
                _seen.set(f.ns);
                _first[f.ns] = f.info;
            }
        }
        ++_frames;
    }

    void check() {
        const int code = _link.link_state_code();
        if (code < 0 || code > 7) fail();
        const auto s = static_cast<int>(_link.state());
        if (s < 0 || s > 5) fail();
        if (_link.stats().frames_sent != _frames) fail();
        if (_link.window() < 1 || _link.window() > mod() - 1) fail();
        if (_link.n1() < 1 || _link.n1() > int(MAXINFO)) fail();
        const bool up = _link.state() == link_state::s3_connected
                        || _link.state() == link_state::s4_timer_recovery;
        if (up && !_was_up) link_up();
        _was_up = up;
    }

    // A frame from the peer: what it acknowledges is a possible V(A).
    void give(const frame& f) {
        const bool was_up = _was_up;
        const bool numbered = f.type == ftype::I || f.type == ftype::RR || f.type == ftype::RNR
                              || f.type == ftype::REJ || f.type == ftype::SREJ;
        // Set before the frame is taken: the machine sends new frames while taking it.
        if (numbered && was_up && f.nr < mod()) _acks.set(f.nr);
        (void)_link.on_frame(f);
    }

    void raw_frame(input& in, bool mod128) {
        const std::size_t n = std::min<std::size_t>(in.byte(), in.left);
        frame f;
        if (decode({in.p, n}, mod128, f) == 0) give(f);
        in.p += n;
        in.left -= n;
    }

    // Fields put together: type, C bit, P/F, N(R), N(S), a few info bytes.
    void built_frame(input& in) {
        static constexpr ftype types[] = {ftype::I, ftype::RR, ftype::RNR, ftype::REJ,
                                          ftype::SREJ, ftype::SABM, ftype::SABME, ftype::DISC,
                                          ftype::DM, ftype::UA, ftype::FRMR, ftype::UI,
                                          ftype::XID, ftype::TEST, ftype::I, ftype::RR};
        const std::uint8_t a = in.byte();
        frame f;
        f.dest = _link.addr().local;
        f.source = _link.addr().remote;
        f.ndigi = _link.addr().ndigi;
        for (int i = 0; i < f.ndigi; ++i) {
            f.digi[i] = _link.addr().digi[f.ndigi - 1 - i];
            f.digi[i].bit = true;
        }
        f.type = types[a & 15];
        f.command = a & 0x10;
        f.pf = a & 0x20;
        f.mod128 = (a & 0x40) ? !_link.mod128() : _link.mod128();
        const int m = f.mod128 ? 128 : 8;
        f.nr = std::uint8_t(in.byte() % m);
        f.ns = std::uint8_t(in.byte() % m);
        const std::size_t len = (a & 0x80) ? in.byte() % 8 : 0;
        for (std::size_t i = 0; i < len; ++i) f.info.push_back(in.byte());
        if (f.type == ftype::I && f.info.empty()) f.info.push_back('x');
        static std::uint8_t buf[MAXFRAME];
        const int n = encode(f, buf);
        frame g;
        if (n > 0 && decode({buf, std::size_t(n)}, f.mod128, g) == 0) give(g);
    }

    void step(input& in) {
        const std::uint8_t op = in.byte();
        switch ((op & 0x0F) % 12) {         // the kind; flags in the high nibble
        case 0: raw_frame(in, op & 0x10); break;
        case 1: case 2: case 3: built_frame(in); break;
        case 4: {                                         // time moves on
            const std::uint64_t ms = (op & 0x10) ? std::uint64_t(in.byte()) * 1000
                                                 : std::uint64_t(in.byte()) * 10;
            vm::platform::advance_ms(ms);
            (void)_link.tick(vm::platform::mono_ms());
            break;
        }
        case 5: {                                         // to the next deadline
            const std::uint64_t now = vm::platform::mono_ms();
            const std::uint64_t d = _link.next_deadline();
            if (d != NO_DEADLINE && d > now) vm::platform::advance_ms(std::min<std::uint64_t>(d - now, 3600000));
            (void)_link.tick(vm::platform::mono_ms());
            break;
        }
        case 6: (void)_link.connect(); break;
        case 7: if (op & 0x10) (void)_link.refuse(); else (void)_link.accept(); break;
        case 8: {                                         // the owner writes
            std::vector<std::uint8_t> v(std::size_t(in.byte()) * ((op & 0x10) ? 16 : 1),
                                        std::uint8_t(_written++));
            for (auto& b : v) b = std::uint8_t(_written++);
            (void)_link.write(v);
            if (op & 0x20) _link.push();
            break;
        }
        case 9: {                                         // the owner reads
            std::uint8_t buf[512];
            std::size_t n = _link.read({buf, std::size_t(in.byte()) * 2});
            if (n > 512) fail();
            break;
        }
        case 10: _link.disconnect(); break;
        case 11: _link.push(); break;
        }
    }

    data_link _link;
    std::uint64_t _frames = 0;
    std::uint64_t _resent_seen = 0;
    std::uint8_t _written = 0;
    bool _was_up = false;
    std::bitset<128> _acks;
    std::bitset<128> _seen;
    std::vector<std::uint8_t> _first[128];
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool once = [] {
        vm::par.tracelevel = 5;                           // no log files from the fuzzer
        vm::platform::set_virtual_clock(true);
        return true;
    }();
    (void)once;
    if (size < 2) return 0;
    input in{data, size};
    const std::uint8_t p = in.byte();
    link_params lp;
    lp.v22 = p & 1;
    lp.maxframe = 1 + ((p >> 1) & 7);
    lp.paclen = (p & 0x10) ? 4 : 64;
    lp.retries = (p & 0x20) ? 2 : 10;
    lp.rxlimit = (p & 0x40) ? 32 : 4096;
    lp.txlimit = 1024;
    harness h(lp, (p >> 7) ? 2 : 0);
    h.run(in);
    return 0;
}
