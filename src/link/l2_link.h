// l2_link.h — the layer-2 service's link objects and handle table, shared by
// the port kinds (TCP, loopback) that carry them.
//
// A handle is (generation << 8) | slot, slot 1..MAXLINKS: a slot reused for a
// new link gets a new generation, so a handle the box kept after its link
// ended never reaches the new one (it reads as "no link").
#pragma once

#include "link/l2api.h"
#include "link/l2loop.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace vm::l2 {

constexpr int MAXLINKS = 160;         // links of every kind, pending and ended ones included
constexpr int FRAMELEN = 256;         // data bytes per frame (received and sent)
constexpr int RXFRAMES = 64;          // received frames held before the port stops reading

enum transport_kind : std::uint8_t { TR_NONE = 0, TR_LOOP = 1, TR_TCP = 2, TR_AX25 = 3 };

// Phases; link_state() maps them to the driver's numbers.
enum link_phase : std::uint8_t {
    LP_FREE = 0,        // slot unused
    LP_PREPARED,        // outgoing, made by new_connection, not started (state 1)
    LP_CONNECTING,      // outgoing, being set up (state 2)
    LP_WAITING,         // incoming, not yet handed to the box (state 3)
    LP_OFFERED,         // incoming, returned by incoming(), not yet accepted (state 3)
    LP_CLOSING,         // box asked to disconnect, data still going out (state 4)
    LP_UP,              // established (state 5)
    LP_GONE             // ended or refused (state 0)
};

struct link {
    std::uint8_t gen = 0;
    std::uint8_t slot = 0;
    link_phase phase = LP_FREE;
    transport_kind tr = TR_NONE;
    std::uint8_t port = 0;
    bool outgoing = false;
    int conn = -1;                       // connection number in its port kind
    int route = 0;                       // outgoing: the listener or route port it goes to
    conninfo ci{};
    std::deque<std::vector<std::uint8_t>> rx;
    rxframe cur{};                       // what next_frame() handed out
    std::vector<std::uint8_t> tx;        // queued by the box, not yet sent
    std::uint8_t vs = 0, vr = 0;         // monitor sequence numbers
    std::uint64_t since = 0;             // mono ms of the last phase change
    char peer[48] = {};                  // TCP: the remote address
    bool telnet_login = false;           // came through a telnet port's login
};

// ---- table (l2_link.cpp) ------------------------------------------------------------
// A new link in `phase`; 0 when the table is full (traced).
int link_new(link_phase phase, transport_kind tr, int conn, std::uint8_t port, const conninfo& ci);
link* link_get(int h);                           // null for unknown or stale handles
void link_phase_set(link& l, link_phase p);
void link_free(int h);
void links_reset();                              // tests and shutdown: forget every link
int link_handle(const link& l);
template <class F> void links_each(F f);         // f(int h, link&) for every used slot

// ---- events from the ports -----------------------------------------------------------
void link_rx(int h, const std::uint8_t* data, int n);   // received data, split into frames
void link_accepted(int h);                               // outgoing set-up finished
void link_broken(int h);                                 // the peer ended the link
void link_failed(int h);                                 // outgoing set-up failed (DM)
void link_closed(int h);                                 // a disconnect the box asked for is done
int link_rx_room(int h);                                 // non-zero while more frames may be held

// ---- the port kinds, as the link core calls them (l2_tcp.cpp, l2_loop.cpp) ------------
int tcp_room(int conn);                                  // bytes the connection may still take
void tcp_send(int conn, const std::uint8_t* data, int n);
void tcp_accept(int conn);
void tcp_refuse(int conn);
void tcp_disconnect(int conn);                           // send what is queued, then close
int tcp_connect(int h, int routeport);                   // outgoing route; conn, or -1
int loop_room(int conn);
void loop_deliver(int conn, const std::uint8_t* data, int n);
void loop_accept(int conn);
void loop_refuse(int conn);
void loop_hangup(int conn);                              // the box disconnected
int loop_connect_out(int h, int listener);               // station, or -1
int loop_route(const address& dest);                     // a listener for that call, 0 none
int tcp_route(const address& dest);                      // port number of a route, 0 none

// ---- the monitor (l2_monitor.cpp) ------------------------------------------------------
// A frame of link l: transmitted by the box or received; I frames take the data.
void mon_link(link& l, std::uint8_t type, bool transmitted, const std::uint8_t* data = nullptr,
              int n = 0);
void mon_frame(const frameblock& f);                    // as it is (UI frames)
void mon_reset();

// ---- internals shared by the table's users ------------------------------------------
extern link links[MAXLINKS + 1];

template <class F> void links_each(F f) {
    for (int i = 1; i <= MAXLINKS; ++i)
        if (links[i].phase != LP_FREE) f(link_handle(links[i]), links[i]);
}

std::uint64_t l2_now();                                  // mono ms

} // namespace vm::l2
