// ax25_link_is.cpp — received I frames and supervisory frames (RR, RNR, REJ,
// SREJ): acknowledgements, the receive sequence and the rejects (AX.25 2.2
// sections 6.4 and 6.5, appendix C4 connected and timer recovery).
#include "link/ax25_link.h"

#include "kernel/trace.h"

namespace vm::ax25 {

// N(R) may acknowledge any frame sent (V(A) <= N(R) <= V(T)), never more.
bool data_link::nr_valid(std::uint8_t nr) const {
    return seqdiff(nr, _va) <= seqdiff(_vt, _va);
}

// 2.2 "N(R) error recovery": the link is established anew. The stream may
// have lost bytes there, so the owner's session ends; the new link is closed
// once it is up.
void data_link::nr_error(std::uint8_t nr) {
    char a[10], b[10];
    call_text(_addr.local, a);
    call_text(_addr.remote, b);
    trace(1, "ax25", "%s>%s invalid N(R) %d (V(A) %d, V(S) %d)", a, b, nr, _va, _vt);
    discard_queues();
    end_link("link reset", 1);
    _orphan = true;
    _layer3_initiated = false;
    establish();
    enter_state(_mod == 128 ? link_state::s5_awaiting_v22_connection
                            : link_state::s1_awaiting_connection, "invalid N(R)");
}

// Advances V(A); a frame sent once and now acknowledged gives a round trip.
void data_link::ack_to(std::uint8_t nr) {
    if (nr == _va) return;
    const std::uint8_t newest = seq(nr - 1);
    if (!_resent[newest]) rtt_sample(_sent_at[newest]);
    const bool past_vs = seqdiff(nr, _va) > seqdiff(_vs, _va);
    _rej_done = false;
    while (_va != nr) {
        _sent_bytes -= _sent[_va].size();
        _sent[_va].clear();
        _resent[_va] = false;
        _va = seq(_va + 1);
    }
    if (past_vs) _vs = nr;          // acknowledged while queued for retransmission
    _stream_started = true;
}

// 2.2 "check I frame acknowledged" (connected state).
void data_link::check_i_acked(std::uint8_t nr) {
    const bool moved = nr != _va;
    ack_to(nr);
    if (_peer_busy) {
        // A busy peer is polled every T1 while anything waits for it.
        if (_t1 == NO_DEADLINE && (_va != _vt || queued() > 0)) {
            stop_t3();
            start_t1();
        }
        return;
    }
    if (_va == _vs) {
        stop_t1();
        start_t3();
    } else if (moved) {
        start_t1();
    }
}

void data_link::check_response(const frame& f) {
    if (f.command && f.pf) enquiry_response(true);
}

// A supervisory frame's common start: a poll is answered, then its N(R) is
// checked; false when that was invalid and the link is being re-established.
bool data_link::checked_nr(const frame& f) {
    check_response(f);
    if (nr_valid(f.nr)) return true;
    nr_error(f.nr);
    return false;
}

namespace {

constexpr std::uint8_t PID_SEGMENT = 0x08;

std::uint64_t info_hash(const std::vector<std::uint8_t>& info) {
    std::uint64_t h = 0xCBF29CE484222325ull ^ info.size();     // FNV-1a
    for (const std::uint8_t b : info) h = (h ^ b) * 0x100000001B3ull;
    return h | 1;                                               // 0: nothing taken
}

} // namespace

void data_link::take_bytes(const frame& f) {
    _rx_hash[f.ns] = info_hash(f.info);
    if (f.pid == PID_SEGMENT) {
        take_segment(f.info);
        return;
    }
    if (_seg_left > 0) ++_stats.segment_errors;     // the unit was never finished
    _seg_left = -1;
    _rx.insert(_rx.end(), f.info.begin(), f.info.end());
}

// A 2.2 peer cuts data longer than N1 into segments: a header byte (0x80 on
// the first, then the number of segments still to come), on the first one the
// unit's own PID, then the data. The box's links carry a byte stream, so the
// data is passed on as it comes; I frames arrive in sequence, so a segment
// out of order means a faulty peer: counted, and its data still kept rather
// than a hole torn into the stream.
void data_link::take_segment(const std::vector<std::uint8_t>& info) {
    if (info.empty()) {
        ++_stats.segment_errors;
        return;
    }
    const bool first = (info[0] & 0x80) != 0;
    const int left = info[0] & 0x7F;
    if (first ? _seg_left > 0 : _seg_left != left + 1) ++_stats.segment_errors;
    _seg_left = left;
    const std::size_t skip = first ? 2 : 1;         // header, and the first segment's PID
    if (info.size() > skip) _rx.insert(_rx.end(), info.begin() + std::ptrdiff_t(skip), info.end());
}

// A copy of a frame taken within the last window (same N(S), same bytes): the
// peer missed our acknowledgement, or the path repeated the frame. Rejecting
// it would make the peer send again every frame still on the way.
bool data_link::already_taken(const frame& f) const {
    const int behind = seqdiff(_vr, f.ns);
    return behind >= 1 && behind <= _k && _rx_hash[f.ns] == info_hash(f.info);
}

void data_link::on_i(const frame& f) {
    switch (_state) {
    case link_state::s0_disconnected:
        if (!_incoming && f.command) send_u(ftype::DM, false, f.pf);
        return;
    case link_state::s1_awaiting_connection:
    case link_state::s5_awaiting_v22_connection:
        return;
    case link_state::s2_awaiting_release:
        if (f.pf) send_u(ftype::DM, false, true);
        return;
    case link_state::s3_connected:
    case link_state::s4_timer_recovery:
        break;
    }
    if (!f.command) return;                     // 2.2: DL-ERROR S
    if (!nr_valid(f.nr)) {
        nr_error(f.nr);
        return;
    }
    if (_state == link_state::s3_connected) check_i_acked(f.nr);
    else ack_to(f.nr);

    if (_own_busy) {
        if (f.pf) enquiry_response(true);
        return;
    }
    if (f.ns != _vr && already_taken(f)) {
        if (f.pf) {
            enquiry_response(true);
        } else if (!_ack_pending) {
            _ack_pending = true;
            start_t2();
        }
        return;
    }
    if (f.ns != _vr) {
        if (_reject_exception) {
            if (f.pf) enquiry_response(true);
        } else {
            _reject_exception = true;
            send_s(ftype::REJ, false, f.pf);
        }
        return;
    }
    take_bytes(f);
    _vr = seq(_vr + 1);
    _reject_exception = false;
    _stream_started = true;
    ++_unacked_rx;
    ++_stats.i_accepted;
    update_busy();
    if (f.pf) {
        enquiry_response(true);
    } else if (_unacked_rx >= _k) {
        enquiry_response(false);                // the peer's window is full: no delay
    } else if (!_ack_pending) {
        _ack_pending = true;
        start_t2();
    }
}

// Timer recovery ends with the peer's answer to our poll: what it has not
// acknowledged goes again from V(A).
void data_link::poll_answered(const frame& f, const char* why) {
    stop_t1();
    if (!nr_valid(f.nr)) {
        nr_error(f.nr);
        return;
    }
    ack_to(f.nr);
    keep_backoff();
    enter_state(link_state::s3_connected, why);
    retransmit_from(_va);
    if (_va == _vt) start_t3();
    else if (_peer_busy) start_t1();
}

void data_link::on_rr_rnr(const frame& f, bool busy) {
    switch (_state) {
    case link_state::s0_disconnected:
        if (!_incoming && f.command) send_u(ftype::DM, false, f.pf);
        return;
    case link_state::s1_awaiting_connection:
    case link_state::s5_awaiting_v22_connection:
        return;
    case link_state::s2_awaiting_release:
        if (f.command && f.pf) send_u(ftype::DM, false, true);
        return;
    case link_state::s3_connected:
        _peer_busy = busy;
        if (!checked_nr(f)) return;
        check_i_acked(f.nr);
        return;
    case link_state::s4_timer_recovery:
        _peer_busy = busy;
        if (!f.command && f.pf) {               // the answer to our poll
            poll_answered(f, busy ? "RNR F=1" : "RR F=1");
            return;
        }
        if (!checked_nr(f)) return;
        ack_to(f.nr);
        return;
    }
}

void data_link::on_rej(const frame& f) {
    switch (_state) {
    case link_state::s0_disconnected:
    case link_state::s1_awaiting_connection:
    case link_state::s2_awaiting_release:
    case link_state::s5_awaiting_v22_connection:
        on_rr_rnr(f, false);
        return;
    case link_state::s3_connected:
        _peer_busy = false;
        if (!checked_nr(f)) return;
        if (_rej_done && f.nr == _va) {         // a copy of the REJ already served
            check_i_acked(f.nr);
            return;
        }
        ack_to(f.nr);
        stop_t1();
        retransmit_from(f.nr);
        _rej_done = _va != _vt;
        if (_va == _vt) start_t3();
        return;
    case link_state::s4_timer_recovery:
        _peer_busy = false;
        if (!f.command && f.pf) {
            poll_answered(f, "REJ F=1");
            return;
        }
        if (!checked_nr(f)) return;
        ack_to(f.nr);
        if (_va != _vt) retransmit_from(_va);
        return;
    }
}

// SREJ asks for one frame again; its N(R) acknowledges nothing here, which
// is never wrong (the frames stay kept until an RR, REJ or I frame acks them).
void data_link::on_srej(const frame& f) {
    switch (_state) {
    case link_state::s0_disconnected:
    case link_state::s1_awaiting_connection:
    case link_state::s2_awaiting_release:
    case link_state::s5_awaiting_v22_connection:
        on_rr_rnr(f, false);
        return;
    case link_state::s3_connected:
    case link_state::s4_timer_recovery:
        break;
    }
    _peer_busy = false;
    if (!checked_nr(f)) return;
    if (seqdiff(f.nr, _va) < seqdiff(_vs, _va)) send_i(f.nr, true);
}

} // namespace vm::ax25
