// ax25_link_rx.cpp — received frames: the dispatch by frame type and the
// handlers of the unnumbered frames (SABM, SABME, DISC, UA, DM, FRMR, UI, XID,
// TEST), one per input with a switch on the state (AX.25 2.2 appendix C4).
#include "link/ax25_link.h"

#include "platform/clock.h"

#include <algorithm>

namespace vm::ax25 {

rx_result data_link::on_frame(const frame& f) {
    rx_result r = rx_result::taken;
    // An I or S frame read in the other modulo is no frame of this link: its
    // N(R) and N(S) were taken from the wrong bits, and a number beyond the
    // modulo would never be reached by V(A) counting up to it.
    const bool numbered = f.type == ftype::I || f.type == ftype::RR || f.type == ftype::RNR
                          || f.type == ftype::REJ || f.type == ftype::SREJ;
    if (numbered && (f.mod128 != (_mod == 128) || f.nr >= _mod || f.ns >= _mod)) return r;
    switch (f.type) {
    case ftype::SABM:    r = on_sabm(f, false); break;
    case ftype::SABME:   r = on_sabm(f, true);  break;
    case ftype::DISC:    on_disc(f);            break;
    case ftype::UA:      on_ua(f);              break;
    case ftype::DM:      on_dm(f);              break;
    case ftype::FRMR:    on_frmr(f);            break;
    case ftype::UI:      on_ui(f);              break;
    case ftype::XID:     on_xid(f);             break;
    case ftype::TEST:    on_test(f);            break;
    case ftype::I:       on_i(f);               break;
    case ftype::RR:      on_rr_rnr(f, false);   break;
    case ftype::RNR:     on_rr_rnr(f, true);    break;
    case ftype::REJ:     on_rej(f);             break;
    case ftype::SREJ:    on_srej(f);            break;
    case ftype::invalid:                        break;
    }
    pump();
    return r;
}

rx_result data_link::on_sabm(const frame& f, bool extended) {
    if (!f.command) return rx_result::taken;
    switch (_state) {
    case link_state::s0_disconnected:
        if (_incoming) {                        // the caller repeats while the owner decides
            _incoming_ext = extended;
            _incoming_pf = f.pf;
            _incoming_until = platform::mono_ms() + 2 * std::uint64_t(t1_ceiling());
            break;
        }
        if (_was_linked) return rx_result::offer_new;   // this link has had its session
        _incoming = true;
        _incoming_ext = extended;
        _incoming_pf = f.pf;
        _incoming_until = platform::mono_ms() + 2 * std::uint64_t(t1_ceiling());
        _was_linked = true;
        break;
    case link_state::s1_awaiting_connection:
        // SABMs crossing: answer, and wait for the UA to ours. A SABME is not
        // answered: our SABM turns the peer to modulo 8 (its next try is SABM).
        if (!extended) send_u(ftype::UA, false, f.pf);
        break;
    case link_state::s5_awaiting_v22_connection:
        send_u(ftype::UA, false, f.pf);
        if (!extended) {                        // the lower version wins
            set_modulo(8);
            enter_state(link_state::s1_awaiting_connection, "SABM crossing SABME");
        }
        break;
    case link_state::s2_awaiting_release:
        send_u(ftype::DM, false, f.pf);
        break;
    case link_state::s3_connected:
    case link_state::s4_timer_recovery:
        if (!_stream_started && extended == (_mod == 128)) {
            // The caller has not seen our UA: it has taken none of our I frames
            // (it was not connected), so they all go again from N(S) 0.
            send_u(ftype::UA, false, f.pf);
            clear_exceptions();
            _vs = _va;
            stop_t1();
            start_t3();
            enter_state(link_state::s3_connected, "SABM repeated");
            break;
        }
        discard_queues();
        end_link("link reset", 1);
        enter_state(link_state::s0_disconnected, "SABM on a connected link");
        return rx_result::offer_new;
    }
    return rx_result::taken;
}

void data_link::on_disc(const frame& f) {
    if (!f.command) return;
    switch (_state) {
    case link_state::s0_disconnected:
        send_u(ftype::DM, false, f.pf);
        if (_incoming) {                        // the caller gave up before we answered
            _incoming = false;
            _incoming_until = NO_DEADLINE;
            end_link("caller gone", 0);
        }
        break;
    case link_state::s1_awaiting_connection:
    case link_state::s5_awaiting_v22_connection:
        send_u(ftype::DM, false, f.pf);
        break;
    case link_state::s2_awaiting_release:      // DISCs crossing
        send_u(ftype::UA, false, f.pf);
        break;
    case link_state::s3_connected:
    case link_state::s4_timer_recovery:
        discard_queues();
        send_u(ftype::UA, false, f.pf);
        end_link("disconnected", 0);
        enter_state(link_state::s0_disconnected, "DISC");
        break;
    }
}

void data_link::on_ua(const frame& f) {
    switch (_state) {
    case link_state::s0_disconnected:           // 2.2: DL-ERROR C, ignored
        break;
    case link_state::s1_awaiting_connection:
    case link_state::s5_awaiting_v22_connection:
        if (!f.pf) break;                       // 2.2: DL-ERROR D
        if (_rc == 0) rtt_sample(_sabm_sent_at);
        if (_orphan) {                          // re-established after the session ended
            connected_reset();
            enter_state(link_state::s3_connected, "UA");
            discard_queues();
            release();
            break;
        }
        {
            // Bytes queued while connecting stay queued.
            const int srt = _srt, t1v = _t1v;
            connected_reset();
            _srt = srt;
            _t1v = t1v;
        }
        enter_state(link_state::s3_connected, "UA");
        break;
    case link_state::s2_awaiting_release:
        if (!f.pf) break;
        end_link("disconnected", 0);
        enter_state(link_state::s0_disconnected, "UA");
        break;
    case link_state::s3_connected:
    case link_state::s4_timer_recovery:
        // 2.2 re-establishes here; a UA on a working link is a late repeat
        // of the answer to our SABM, and resetting would lose the stream.
        break;
    }
}

void data_link::on_dm(const frame& f) {
    switch (_state) {
    case link_state::s0_disconnected:
        break;
    case link_state::s1_awaiting_connection:
        if (!f.pf) break;
        discard_queues();
        end_link("refused", 0);              // an orphan has ended already
        enter_state(link_state::s0_disconnected, "DM");
        break;
    case link_state::s5_awaiting_v22_connection:
        // A 2.0 station answers SABME with DM (or FRMR): try again with SABM.
        set_modulo(8);
        establish();
        enter_state(link_state::s1_awaiting_connection, "DM to SABME");
        break;
    case link_state::s2_awaiting_release:
        end_link("disconnected", 0);
        enter_state(link_state::s0_disconnected, "DM");
        break;
    case link_state::s3_connected:
    case link_state::s4_timer_recovery:
        discard_queues();
        end_link("disconnected by DM", 0);
        enter_state(link_state::s0_disconnected, "DM");
        break;
    }
}

void data_link::on_frmr(const frame& f) {
    (void)f;
    switch (_state) {
    case link_state::s5_awaiting_v22_connection:
        set_modulo(8);
        establish();
        enter_state(link_state::s1_awaiting_connection, "FRMR to SABME");
        break;
    case link_state::s3_connected:
    case link_state::s4_timer_recovery:
        // 2.2 re-establishes; the stream may have lost bytes, so the session
        // ends and the link is closed.
        discard_queues();
        end_link("link reset", 1);
        _orphan = true;
        release();
        break;
    case link_state::s0_disconnected:
    case link_state::s1_awaiting_connection:
    case link_state::s2_awaiting_release:
        break;
    }
}

void data_link::on_ui(const frame& f) {
    if (_ui) _ui(f);
    if (!f.command || !f.pf) return;
    switch (_state) {
    case link_state::s0_disconnected:
        if (!_incoming) send_u(ftype::DM, false, true);
        break;
    case link_state::s3_connected:
    case link_state::s4_timer_recovery:
        enquiry_response(true);
        break;
    case link_state::s1_awaiting_connection:
    case link_state::s2_awaiting_release:
    case link_state::s5_awaiting_v22_connection:
        break;
    }
}

// XID in any state: the peer's values are taken where they limit us, and the
// answer says what this link will use.
void data_link::on_xid(const frame& f) {
    if (!f.command) return;                     // we never ask
    xid_params peer;
    if (xid_decode(f.info, peer) == 0) apply_xid(peer);
    send_u(ftype::XID, false, f.pf, xid_encode(our_xid(peer)));
}

void data_link::on_test(const frame& f) {
    if (!f.command) return;
    send_u(ftype::TEST, false, f.pf, f.info);
}

} // namespace vm::ax25
