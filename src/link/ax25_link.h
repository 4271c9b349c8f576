// ax25_link.h — one AX.25 connected-mode link: the data-link state machine of
// the AX.25 2.2 document (disconnected, awaiting connection, awaiting release,
// connected, timer recovery, awaiting v2.2 connection) on decoded frames.
//
// The machine owns no socket, thread or timer of the system: the port hands it
// every frame of its address pair (on_frame), calls tick() at the deadline it
// returned, and sends whatever the machine passes to its output callback. The
// owner (the port's box side) uses the byte-stream calls: connect/accept/
// refuse, write and push, read, room, disconnect, and link_state() for the
// driver's numbers:
//   0 never linked     1 gone (ended, refused, failed or reset)
//   2 awaiting connection (SABM sent)   3 awaiting v2.2 connection (SABME sent)
//   4 incoming SABM(E) waiting for accept() or refuse()
//   5 connected        6 timer recovery  7 disconnecting (queued data, then DISC)
//
// Departures from 2.2, all towards not losing bytes of the stream:
// - A peer's SABM(E) on a link that has carried data, an FRMR, and an invalid
//   N(R) end the owner's session ("link reset"): the stream may have lost bytes.
//   The SABM(E) is left for a new incoming link (on_frame returns offer_new);
//   after an FRMR the link is closed with DISC; after an invalid N(R) it is
//   re-established as 2.2 says and then closed, since nobody owns it any more.
// - A SABM(E) repeated before any I frame was acknowledged or received (the
//   caller lost our UA) is answered with UA and the frames sent so far are
//   sent again; nothing of the stream can have been lost.
// - An unexpected UA on a connected link (a repeat the channel delayed) is
//   ignored instead of re-establishing.
// - disconnect() first delivers what was queued; DISC follows when all of it
//   is acknowledged.
// - N(R) may acknowledge any frame sent, also one queued again for
//   retransmission; an N(R) beyond the frames sent is invalid.
// - SREJ received is served (the one frame sent again); SREJ is never sent.
// - No new I frame goes out in timer recovery, so the answer to the poll
//   names exactly the frames lost (2.2 lets frames follow the poll, and those
//   then go twice).
// - An I frame already taken (same N(S) and bytes within the last window) is
//   acknowledged, not rejected; a copy of a REJ already served is not served
//   again. Both come from paths that repeat frames, and each would make the
//   whole window go again.
#pragma once

#include "link/ax25_frame.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace vm::ax25 {

constexpr std::uint64_t NO_DEADLINE = UINT64_MAX;

struct link_params {
    int paclen = 256;            // N1: longest information field sent
    int maxframe = 4;            // k: I frames outstanding (1..7, modulo 128 1..127)
    int retries = 10;            // N2
    int frack = 3000;            // initial T1 in ms (per hop; scaled by the path)
    int resptime = 1500;         // T2 in ms: acknowledgement delay
    int check = 300000;          // T3 in ms: idle link polled
    bool v22 = false;            // open with SABME (modulo 128)
    std::size_t rxlimit = 4096;  // received bytes not read by the owner before RNR
    std::size_t txlimit = 8192;  // bytes queued or unacknowledged before room() says no
};

// Both calls and the path as frames to the peer carry it (H bits clear).
struct link_addr {
    callsign local;
    callsign remote;
    int ndigi = 0;
    callsign digi[MAXDIGI];
};

enum class link_state : std::uint8_t {
    s0_disconnected, s1_awaiting_connection, s2_awaiting_release, s3_connected,
    s4_timer_recovery, s5_awaiting_v22_connection
};

enum class rx_result : std::uint8_t {
    taken,       // the frame was for this link
    offer_new    // a SABM(E) this link cannot take: make a new incoming link of it
};

struct link_stats {
    std::uint64_t frames_sent = 0;      // every frame passed to the output
    std::uint64_t i_sent = 0;           // I frames, retransmissions included
    std::uint64_t i_resent = 0;         // I frames sent again
    std::uint64_t i_accepted = 0;       // I frames taken in sequence
    std::uint64_t rej_sent = 0;
    std::uint64_t rnr_sent = 0;
    std::uint64_t t1_expired = 0;
    std::uint64_t bytes_delivered = 0;  // handed to the owner by read()
    std::uint64_t segment_errors = 0;   // segments out of their unit's order (data kept)
};

// XID parameters (2.2 section 4.3.3.7); a field of 0 was not present.
struct xid_params {
    std::uint16_t classes = 0;      // classes of procedures
    std::uint32_t hdlc = 0;         // HDLC optional functions, bit n-1 = the document's bit n
    std::uint32_t n1_rx_bits = 0;   // I field length the sender receives, in bits
    std::uint32_t k_rx = 0;         // window size the sender receives
    std::uint32_t t1_ms = 0;        // acknowledgement timer
    std::uint32_t n2 = 0;           // retries
};
constexpr std::uint16_t XID_BALANCED = 0x0001;
constexpr std::uint16_t XID_HALF_DUPLEX = 0x0020;
constexpr std::uint16_t XID_FULL_DUPLEX = 0x0040;
constexpr std::uint32_t XID_REJ = 1u << 1;
constexpr std::uint32_t XID_SREJ = 1u << 2;
constexpr std::uint32_t XID_EXTADDR = 1u << 7;
constexpr std::uint32_t XID_MOD8 = 1u << 10;
constexpr std::uint32_t XID_MOD128 = 1u << 11;
constexpr std::uint32_t XID_TEST = 1u << 13;
constexpr std::uint32_t XID_FCS16 = 1u << 15;
constexpr std::uint32_t XID_SYNC_TX = 1u << 17;

// Returns 0, or -1 when the information field is not an XID parameter group;
// p_r is then unchanged. Unknown parameters are skipped.
[[nodiscard]] int xid_decode(std::span<const std::uint8_t> info, xid_params& p_r);
std::vector<std::uint8_t> xid_encode(const xid_params& p);

class data_link {
public:
    using output_fn = std::function<void(const frame&)>;
    using ui_fn = std::function<void(const frame&)>;

    data_link(const link_addr& addr, const link_params& params, output_fn out);
    data_link(const data_link&) = delete;
    data_link& operator=(const data_link&) = delete;

    // ---- from the port --------------------------------------------------------------
    rx_result on_frame(const frame& f);
    // Runs the timers due at now_ms; returns the next deadline (NO_DEADLINE: none).
    std::uint64_t tick(std::uint64_t now_ms);
    std::uint64_t next_deadline() const;
    void set_ui_handler(ui_fn fn) { _ui = std::move(fn); }

    // ---- the owner's calls ---------------------------------------------------------------
    int connect();                   // 0, or -1 when the link is not disconnected
    int accept();                    // answers the waiting SABM(E) with UA; 0 or -1
    int refuse();                    // answers it with DM; 0 or -1
    void disconnect();
    std::size_t write(std::span<const std::uint8_t> bytes);  // bytes taken (up to room)
    void push();                     // send the queued bytes now, short frame included
    std::size_t read(std::span<std::uint8_t> out);
    std::size_t readable() const { return _rx.size() - _rx_off; }
    bool room(std::size_t n) const;
    int link_state_code() const;     // 0..7 as above
    link_state state() const { return _state; }
    const char* reason() const { return _reason; }   // why the link ended, "" while up
    bool finished() const;           // nothing more to send or wait for: may be dropped
    bool mod128() const { return _mod == 128; }
    const link_stats& stats() const { return _stats; }
    const link_addr& addr() const { return _addr; }
    int t1_value() const { return _t1v; }            // current T1 without back-off, ms
    int srt() const { return _srt; }                 // smoothed round trip, ms
    int n1() const { return _n1; }
    int window() const { return _k; }

private:
    // ---- state and frames (ax25_link.cpp) -------------------------------------------------
    void enter_state(link_state s, const char* why);
    void end_link(const char* why, int level);
    void send_u(ftype t, bool command, bool pf, std::vector<std::uint8_t> info = {});
    void send_s(ftype t, bool command, bool pf);
    void send_i(std::uint8_t ns, bool resend);
    void enquiry();                  // RR/RNR command, P=1
    void enquiry_response(bool f);   // RR/RNR response
    void establish();                // SABM(E) P=1, T1
    void release();                  // DISC P=1, T1 -> awaiting release
    void connected_reset();
    void clear_exceptions();
    void set_modulo(int m);
    frame make_frame(ftype t, bool command, bool pf) const;
    bool linked() const { return _state == link_state::s3_connected
                                 || _state == link_state::s4_timer_recovery; }

    // ---- handlers per received frame (ax25_link_rx.cpp, ax25_link_is.cpp) ---------------------
    rx_result on_sabm(const frame& f, bool extended);
    void on_disc(const frame& f);
    void on_ua(const frame& f);
    void on_dm(const frame& f);
    void on_frmr(const frame& f);
    void on_ui(const frame& f);
    void on_xid(const frame& f);
    void on_test(const frame& f);
    void on_i(const frame& f);
    void on_rr_rnr(const frame& f, bool busy);
    void on_rej(const frame& f);
    void on_srej(const frame& f);
    bool nr_valid(std::uint8_t nr) const;
    void nr_error(std::uint8_t nr);
    void check_i_acked(std::uint8_t nr);
    void ack_to(std::uint8_t nr);
    void check_response(const frame& f);
    bool already_taken(const frame& f) const;

    // ---- timers and the round-trip estimate (ax25_link_timers.cpp) --------------------------
    void start_t1();
    void stop_t1() { _t1 = NO_DEADLINE; }
    void start_t2();
    void start_t3();
    void stop_t3() { _t3 = NO_DEADLINE; }
    void t1_expired();
    void t2_expired();
    void t3_expired();
    void rtt_sample(std::uint64_t sent_at);
    int t1_initial() const;
    int t1_floor() const;
    int t1_ceiling() const;
    int t1_backed_off() const;
    void keep_backoff();
    void poll_answered(const frame& f, const char* why);
    bool checked_nr(const frame& f);

    // ---- queues and windows (ax25_link_queue.cpp) --------------------------------------------
    void pump();                     // send I frames while the window is open
    void retransmit_from(std::uint8_t nr);
    void discard_queues();
    void take_bytes(const frame& f);
    void take_segment(const std::vector<std::uint8_t>& info);
    void update_busy();
    std::size_t queued() const { return _tx.size() - _tx_off; }
    std::size_t unacked_bytes() const { return _sent_bytes; }
    void maybe_release();            // DISC once a requested disconnect has drained
    std::uint8_t seq(int v) const { return std::uint8_t((v % _mod + _mod) % _mod); }
    int seqdiff(std::uint8_t a, std::uint8_t b) const { return (a - b + _mod) % _mod; }

    // ---- XID (ax25_link_xid.cpp) ---------------------------------------------------------------
    void apply_xid(const xid_params& peer);
    xid_params our_xid(const xid_params& peer) const;

    link_addr _addr;
    link_params _par;
    output_fn _out;
    ui_fn _ui;
    link_state _state = link_state::s0_disconnected;
    const char* _reason = "";
    int _mod = 8;
    int _k = 4;
    int _k_max = 4;                  // maxframe, lowered by the peer's XID
    int _n1 = 256;
    int _n2 = 10;

    std::uint8_t _vs = 0, _va = 0, _vr = 0;
    std::uint8_t _vt = 0;            // one past the highest N(S) sent
    int _rc = 0;                     // retry count
    bool _peer_busy = false;
    bool _own_busy = false;
    bool _reject_exception = false;
    bool _ack_pending = false;
    int _unacked_rx = 0;             // I frames taken since our last acknowledgement
    bool _layer3_initiated = false;
    bool _stream_started = false;    // an I frame acknowledged or taken since the link came up
    bool _was_linked = false;        // connected once, or an incoming SABM(E) seen
    bool _ended = false;             // the owner's session is over (link_state 1)
    bool _orphan = false;            // still busy with the peer after the session ended
    bool _disc_requested = false;
    bool _incoming = false;          // a SABM(E) waits for accept()/refuse()
    bool _incoming_ext = false;
    bool _incoming_pf = false;

    std::uint64_t _t1 = NO_DEADLINE, _t2 = NO_DEADLINE, _t3 = NO_DEADLINE;
    std::uint64_t _incoming_until = NO_DEADLINE;
    std::uint64_t _sabm_sent_at = 0;
    int _srt = 0;
    int _rttvar = 0;
    int _t1v = 0;
    bool _rej_done = false;          // a REJ for N(R) = V(A) was served: a repeat is a copy
    int _seg_left = -1;              // segments still due of a segmented unit, -1 none

    std::vector<std::uint8_t> _tx;   // queued bytes from _tx_off on
    std::size_t _tx_off = 0;
    std::size_t _pushed = 0;         // of the queued bytes, this many may go out in a short frame
    std::vector<std::uint8_t> _rx;   // received bytes from _rx_off on
    std::size_t _rx_off = 0;
    std::size_t _sent_bytes = 0;     // in the I frames not yet acknowledged
    std::vector<std::uint8_t> _sent[128];   // I frames by N(S), kept until acknowledged
    std::uint64_t _sent_at[128] = {};
    bool _resent[128] = {};
    std::uint64_t _rx_hash[128] = {};       // of the last I frame taken with each N(S)

    link_stats _stats;
};

} // namespace vm::ax25
