// ax25_link.cpp — the link machine's state, the frames it sends and the
// owner's calls (AX.25 2.2 section 6 and the data-link SDL of its appendix C4).
#include "link/ax25_link.h"

#include "kernel/trace.h"
#include "platform/clock.h"

#include <algorithm>
#include <cstring>

namespace vm::ax25 {

namespace {

const char* state_name(link_state s) {
    switch (s) {
    case link_state::s0_disconnected:            return "disconnected";
    case link_state::s1_awaiting_connection:     return "awaiting connection";
    case link_state::s2_awaiting_release:        return "awaiting release";
    case link_state::s3_connected:               return "connected";
    case link_state::s4_timer_recovery:          return "timer recovery";
    case link_state::s5_awaiting_v22_connection: return "awaiting v2.2 connection";
    }
    return "?";
}

} // namespace

data_link::data_link(const link_addr& addr, const link_params& params, output_fn out)
    : _addr(addr), _par(params), _out(std::move(out))
{
    _addr.ndigi = std::clamp(_addr.ndigi, 0, MAXDIGI);
    _n1 = std::clamp(_par.paclen, 1, int(MAXINFO));
    _n2 = std::clamp(_par.retries, 1, 255);
    _k_max = std::max(1, _par.maxframe);
    set_modulo(_par.v22 ? 128 : 8);
    _t1v = t1_initial();
    _srt = _t1v / 2;
    _rttvar = _srt / 2;
}

void data_link::set_modulo(int m) {
    _mod = m;
    // The window stays below the modulo, otherwise an N(R) could not tell a full window
    // acknowledged from nothing acknowledged. A maxframe of 10 gives 7 in modulo 8 and 10 in
    // modulo 128. _k_max keeps the configured value, so a later change of modulo can widen the
    // window again.
    _k = std::clamp(_k_max, 1, m - 1);
}

void data_link::enter_state(link_state s, const char* why) {
    // Entering the current state again does nothing, so the timers and the retry count are not
    // reset by it.
    if (s == _state) return;
    char a[10], b[10];
    call_text(_addr.local, a);
    call_text(_addr.remote, b);
    trace(0, "ax25", "%s>%s %s > %s: %s", a, b, state_name(_state), state_name(s), why);
    _state = s;
    switch (s) {
    case link_state::s0_disconnected:
        _t1 = _t2 = _t3 = NO_DEADLINE;
        _ack_pending = false;
        _orphan = false;
        _disc_requested = false;
        break;
    case link_state::s3_connected:
        _rc = 0;
        break;
    case link_state::s1_awaiting_connection:
    case link_state::s2_awaiting_release:
    case link_state::s4_timer_recovery:
    case link_state::s5_awaiting_v22_connection:
        break;
    }
}

// The owner's session is over; the machine may still finish with the peer.
void data_link::end_link(const char* why, int level) {
    // The first reason wins: a later call neither replaces _reason nor traces a second line. The
    // protocol state is left alone here. Level 0 ends the session without a trace.
    if (_ended) return;
    _ended = true;
    _reason = why;
    if (level > 0) {
        char a[10], b[10];
        call_text(_addr.local, a);
        call_text(_addr.remote, b);
        trace(level, "ax25", "%s>%s %s", a, b, why);
    }
}

frame data_link::make_frame(ftype t, bool command, bool pf) const {
    frame f;
    f.dest = _addr.remote;
    f.dest.bit = command;
    f.source = _addr.local;
    f.source.bit = !command;
    f.ndigi = _addr.ndigi;
    for (int i = 0; i < _addr.ndigi; ++i) {
        f.digi[i] = _addr.digi[i];
        // The H bit is cleared because no digipeater has repeated a new frame yet.
        f.digi[i].bit = false;
    }
    f.command = command;
    f.type = t;
    f.pf = pf;
    return f;
}

void data_link::send_u(ftype t, bool command, bool pf, std::vector<std::uint8_t> info) {
    frame f = make_frame(t, command, pf);
    f.info = std::move(info);
    ++_stats.frames_sent;
    _out(f);
}

// N(R) = _vr acknowledges the frames before it (5 confirms up to 4), so any S frame settles a
// pending acknowledgement and T2 with it, whatever its type.
void data_link::send_s(ftype t, bool command, bool pf) {
    frame f = make_frame(t, command, pf);
    f.mod128 = _mod == 128;
    f.nr = _vr;
    _ack_pending = false;
    _t2 = NO_DEADLINE;
    _unacked_rx = 0;
    if (t == ftype::REJ) ++_stats.rej_sent;
    if (t == ftype::RNR) ++_stats.rnr_sent;
    ++_stats.frames_sent;
    _out(f);
}

// The data comes from _sent[ns], which must be filled before the call; the slot is copied, not
// emptied, so the same number can be sent again.
void data_link::send_i(std::uint8_t ns, bool resend) {
    frame f = make_frame(ftype::I, true, false);
    f.mod128 = _mod == 128;
    f.ns = ns;
    f.nr = _vr;
    f.has_pid = true;
    f.pid = 0xF0;
    f.info = _sent[ns];
    _sent_at[ns] = platform::mono_ms();
    if (resend) {
        _resent[ns] = true;
        ++_stats.i_resent;
    }
    _ack_pending = false;           // the frame carries the acknowledgement
    _t2 = NO_DEADLINE;
    _unacked_rx = 0;
    if (_t1 == NO_DEADLINE) {
        stop_t3();
        start_t1();
    }
    ++_stats.i_sent;
    ++_stats.frames_sent;
    _out(f);
}

void data_link::enquiry() {
    send_s(_own_busy ? ftype::RNR : ftype::RR, true, true);
    start_t1();
}

void data_link::enquiry_response(bool f) {
    send_s(_own_busy ? ftype::RNR : ftype::RR, false, f);
}

void data_link::clear_exceptions() {
    _peer_busy = false;
    _reject_exception = false;
    _ack_pending = false;
    _t2 = NO_DEADLINE;
    _unacked_rx = 0;
    _seg_left = -1;
    // Computed from the unread bytes rather than cleared, since the owner may still have a full
    // receive buffer from before.
    _own_busy = readable() >= _par.rxlimit;
}

// 2.2 "establish data link": SABM(E) with P=1, retry count 0, T1 running.
void data_link::establish() {
    clear_exceptions();
    _rc = 0;
    send_u(_mod == 128 ? ftype::SABME : ftype::SABM, true, true);
    _sabm_sent_at = platform::mono_ms();
    stop_t3();
    start_t1();
}

void data_link::release() {
    _rc = 0;
    send_u(ftype::DISC, true, true);
    stop_t3();
    _t2 = NO_DEADLINE;
    start_t1();
    enter_state(link_state::s2_awaiting_release, "DISC sent");
}

// Sequence variables of a link that has just come up.
void data_link::connected_reset() {
    clear_exceptions();
    _vs = _va = _vr = _vt = 0;
    for (auto& s : _sent) s.clear();
    std::fill(std::begin(_resent), std::end(_resent), false);
    _sent_bytes = 0;
    _stream_started = false;
    _was_linked = true;
    stop_t1();
    start_t3();
}

// ---- the owner's calls ------------------------------------------------------------------

int data_link::connect() {
    // A call from the peer that still waits for accept() or refuse() also blocks an outgoing one,
    // although the state is disconnected.
    if (_state != link_state::s0_disconnected || _incoming) return -1;
    _ended = false;
    _reason = "";
    _layer3_initiated = true;
    // Must come before establish(), which picks SABME or SABM by the modulo; the state entered
    // below depends on it too. It is set anew because accept() may have changed it for an earlier
    // link.
    set_modulo(_par.v22 ? 128 : 8);
    _t1v = t1_initial();
    _srt = _t1v / 2;
    _rttvar = _srt / 2;
    establish();
    enter_state(_mod == 128 ? link_state::s5_awaiting_v22_connection
                            : link_state::s1_awaiting_connection, "connect");
    return 0;
}

int data_link::accept() {
    if (!_incoming) return -1;
    _incoming = false;
    _incoming_until = NO_DEADLINE;
    // The caller's choice counts here, not _par.v22: an extended call gives modulo 128, any other
    // gives 8.
    set_modulo(_incoming_ext ? 128 : 8);
    // UA goes out before pump(), so the peer has the answer to its call ahead of any data. Its F
    // bit repeats the P bit of the call.
    send_u(ftype::UA, false, _incoming_pf);
    _layer3_initiated = false;
    connected_reset();
    enter_state(link_state::s3_connected, "accepted");
    pump();
    return 0;
}

int data_link::refuse() {
    if (!_incoming) return -1;
    _incoming = false;
    _incoming_until = NO_DEADLINE;
    send_u(ftype::DM, false, _incoming_pf);
    // The state was disconnected all along, so it is _ended that makes link_state_code() report 1
    // afterwards.
    end_link("refused", 0);
    return 0;
}

void data_link::disconnect() {
    switch (_state) {
    case link_state::s0_disconnected:
        if (_incoming) refuse();
        break;
    case link_state::s1_awaiting_connection:
    case link_state::s5_awaiting_v22_connection:
        // The peer may have answered already: DISC clears both cases.
        discard_queues();
        release();
        break;
    case link_state::s2_awaiting_release:
        break;
    case link_state::s3_connected:
    case link_state::s4_timer_recovery:
        // Set before push(), so that the flag already holds when pump() runs. From here on write()
        // and room() turn new data away, while what is queued is still handed to pump() instead of
        // being discarded.
        _disc_requested = true;
        push();
        break;
    }
}

std::size_t data_link::write(std::span<const std::uint8_t> bytes) {
    switch (_state) {
    case link_state::s1_awaiting_connection:
    case link_state::s5_awaiting_v22_connection:
    case link_state::s3_connected:
    case link_state::s4_timer_recovery:
        break;
    case link_state::s0_disconnected:
    case link_state::s2_awaiting_release:
        return 0;
    }
    if (_disc_requested || _ended) return 0;
    // Bytes sent but not yet acknowledged still count against txlimit. With a limit of 1000, 700
    // queued and 200 unacknowledged, a write of 300 takes 100 and returns 100; the owner has to
    // offer the rest again.
    const std::size_t held = queued() + unacked_bytes();
    const std::size_t free = held < _par.txlimit ? _par.txlimit - held : 0;
    const std::size_t n = std::min(free, bytes.size());
    _tx.insert(_tx.end(), bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
    // Less than one full information field stays queued without a call to pump(), so small writes
    // can be gathered into one frame; push() is the way to send a short remainder.
    if (queued() >= std::size_t(_n1)) pump();
    return n;
}

void data_link::push() {
    // A count taken at this moment: bytes written later are not covered by this push.
    _pushed = queued();
    pump();
}

std::size_t data_link::read(std::span<std::uint8_t> out) {
    const std::size_t n = std::min(out.size(), readable());
    if (n == 0) return 0;
    std::memcpy(out.data(), _rx.data() + _rx_off, n);
    _rx_off += n;
    if (_rx_off == _rx.size()) {
        _rx.clear();
        _rx_off = 0;
    } else if (_rx_off > 4096 && _rx_off * 2 > _rx.size()) {
        _rx.erase(_rx.begin(), _rx.begin() + std::ptrdiff_t(_rx_off));
        _rx_off = 0;
    }
    _stats.bytes_delivered += n;
    // Runs after the offset has moved, because the space just freed may end the busy condition.
    update_busy();
    return n;
}

bool data_link::room(std::size_t n) const {
    switch (_state) {
    case link_state::s1_awaiting_connection:
    case link_state::s5_awaiting_v22_connection:
    case link_state::s3_connected:
    case link_state::s4_timer_recovery:
        break;
    case link_state::s0_disconnected:
    case link_state::s2_awaiting_release:
        return false;
    }
    if (_disc_requested || _ended) return false;
    // All or nothing, unlike write(), which takes the part that fits.
    return queued() + unacked_bytes() + n <= _par.txlimit;
}

int data_link::link_state_code() const {
    // Checked first: an ended session reports 1 even while the machine is still exchanging frames
    // with the peer.
    if (_ended) return 1;
    switch (_state) {
    case link_state::s0_disconnected:            return _incoming ? 4 : _was_linked ? 1 : 0;
    case link_state::s1_awaiting_connection:     return 2;
    case link_state::s5_awaiting_v22_connection: return 3;
    case link_state::s3_connected:               return _disc_requested ? 7 : 5;
    case link_state::s4_timer_recovery:          return _disc_requested ? 7 : 6;
    case link_state::s2_awaiting_release:        return 7;
    }
    return 1;
}

// _ended is not asked: after the session is over the machine may still await the answer to its
// DISC, and an incoming call needs it in the disconnected state.
bool data_link::finished() const {
    return _state == link_state::s0_disconnected && !_incoming;
}

} // namespace vm::ax25
