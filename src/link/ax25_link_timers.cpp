// ax25_link_timers.cpp — T1 (acknowledgement, from a smoothed round-trip
// estimate), T2 (acknowledgement delay), T3 (idle poll) and the wait for the
// owner's answer to an incoming SABM(E) (AX.25 2.2 sections 6.7.1, 6.7.2).
//
// T1: the first value is frack for each hop there and back (2 * digipeaters
// + 1). Each frame acknowledged that was sent only once gives a sample
// (Karn: a frame sent again cannot tell which copy was answered); the
// estimate SRT moves by 1/8 of the difference, its mean deviation by 1/4, and
// T1 is the larger of 2 * SRT and SRT + 4 deviations, bounded by the floor
// and ceiling below. Retries double T1 each time up to the ceiling, and the
// doubled value stays until the next sample.
#include "link/ax25_link.h"

#include "platform/clock.h"

#include <algorithm>

namespace vm::ax25 {

int data_link::t1_initial() const {
    return std::clamp(_par.frack, 100, 600000) * (2 * _addr.ndigi + 1);
}

int data_link::t1_floor() const { return std::max(250, _par.frack / 4); }

int data_link::t1_ceiling() const { return std::max(30000, 4 * t1_initial()); }

int data_link::t1_backed_off() const {
    std::int64_t v = _t1v;
    for (int i = 0; i < _rc && v < t1_ceiling(); ++i) v *= 2;
    return int(std::min<std::int64_t>(v, t1_ceiling()));
}

void data_link::rtt_sample(std::uint64_t sent_at) {
    const std::uint64_t now = platform::mono_ms();
    const int sample = int(std::min<std::uint64_t>(now - sent_at, 600000));
    const int dev = sample > _srt ? sample - _srt : _srt - sample;
    _rttvar = (3 * _rttvar + dev) / 4;
    _srt = (7 * _srt + sample) / 8;
    _t1v = std::clamp(std::max(2 * _srt, _srt + 4 * _rttvar), t1_floor(), t1_ceiling());
}

void data_link::keep_backoff() { _t1v = t1_backed_off(); }

void data_link::start_t1() { _t1 = platform::mono_ms() + std::uint64_t(t1_backed_off()); }

void data_link::start_t2() {
    _t2 = platform::mono_ms() + std::uint64_t(std::max(0, _par.resptime));
}

void data_link::start_t3() {
    _t3 = platform::mono_ms() + std::uint64_t(std::max(1000, _par.check));
}

std::uint64_t data_link::next_deadline() const {
    return std::min({_t1, _t2, _t3, _incoming_until});
}

std::uint64_t data_link::tick(std::uint64_t now_ms) {
    if (_t1 <= now_ms) {
        _t1 = NO_DEADLINE;
        t1_expired();
    }
    if (_t2 <= now_ms) {
        _t2 = NO_DEADLINE;
        t2_expired();
    }
    if (_t3 <= now_ms) {
        _t3 = NO_DEADLINE;
        t3_expired();
    }
    if (_incoming_until <= now_ms) {
        _incoming_until = NO_DEADLINE;
        if (_incoming) {
            _incoming = false;
            end_link("caller gone", 0);
        }
    }
    pump();
    return next_deadline();
}

void data_link::t1_expired() {
    ++_stats.t1_expired;
    switch (_state) {
    case link_state::s0_disconnected:
        break;
    case link_state::s1_awaiting_connection:
    case link_state::s5_awaiting_v22_connection:
        if (_rc >= _n2) {
            discard_queues();
            end_link("no answer", 0);
            enter_state(link_state::s0_disconnected, "retry count exceeded");
            break;
        }
        ++_rc;
        send_u(_mod == 128 ? ftype::SABME : ftype::SABM, true, true);
        start_t1();
        break;
    case link_state::s2_awaiting_release:
        if (_rc >= _n2) {
            end_link("disconnected", 0);
            enter_state(link_state::s0_disconnected, "retry count exceeded");
            break;
        }
        ++_rc;
        send_u(ftype::DISC, true, true);
        start_t1();
        break;
    case link_state::s3_connected:
        _rc = 1;
        enquiry();
        enter_state(link_state::s4_timer_recovery, "T1");
        break;
    case link_state::s4_timer_recovery:
        if (_rc >= _n2) {
            discard_queues();
            send_u(ftype::DM, false, false);
            end_link("retry count exceeded", 1);
            enter_state(link_state::s0_disconnected, "retry count exceeded");
            break;
        }
        ++_rc;
        enquiry();
        break;
    }
}

void data_link::t2_expired() {
    if (_ack_pending && linked()) enquiry_response(false);
}

void data_link::t3_expired() {
    if (_state != link_state::s3_connected) return;
    _rc = 0;
    enquiry();
    enter_state(link_state::s4_timer_recovery, "T3");
}

} // namespace vm::ax25
