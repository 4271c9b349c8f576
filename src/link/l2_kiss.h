// l2_kiss.h — AX.25 ports of the layer-2 service: KISS TNCs reached over TCP
// (the box is the client and reconnects with a growing pause) or on a serial
// line, and the AX.25 links on them, one link machine each. Shared by
// l2_kiss*.cpp and the hooks in l2_ops.cpp, l2_service.cpp and l2_monitor.cpp.
//
// A link of the box on an AX.25 port is an entry of the handle table
// (transport TR_AX25) whose `conn` is its slot here; the slot owns the link
// machine. The machine may outlive the handle (a DISC still being repeated
// after the box released it); the slot is freed once both are done.
#pragma once

#include "link/ax25_link.h"
#include "link/kiss.h"
#include "link/l2_config.h"
#include "link/l2_link.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vm::l2 {

constexpr unsigned KISS_RETRY_MIN_MS = 1000;     // first pause before connecting again
constexpr unsigned KISS_RETRY_MAX_MS = 60000;    // the pause doubles up to this
constexpr std::size_t KISS_OUTMAX = 65536;       // bytes for the TNC not yet written; beyond, frames are dropped
constexpr int MAXAXLINKS = MAXLINKS;

enum kiss_phase : std::uint8_t { KP_DOWN = 0, KP_CONNECTING, KP_UP };

struct kissport {
    port_cfg cfg;
    int number = 0;                      // the frame block's port
    int fd = -1;
    kiss_phase phase = KP_DOWN;
    std::uint64_t retry_at = 0;          // KP_DOWN: next try, mono ms
    unsigned backoff = KISS_RETRY_MIN_MS;
    bool was_up = false;                 // lost after working: traced louder
    kiss::decoder dec;
    std::vector<std::uint8_t> out;       // KISS bytes for the TNC
    std::size_t outoff = 0;
    int epev = -1;                       // events registered with the wait set
    ax25::callsign call;                 // the port's station call
    ax25::link_params lp;
};

struct axlink {
    std::unique_ptr<ax25::data_link> dl;
    int h = 0;                           // handle of the box's link, 0 once released
    int port = 0;                        // index in kports
    std::uint64_t order = 0;             // creation order: the newest link of a pair wins
};

extern kissport kports[MAXPORTS];
extern int nkiss;
extern axlink axlinks[MAXAXLINKS + 1];
extern port_cfg axroutes[MAXPORTS];         // the "route CALL ax25 N" lines
extern int naxroutes;

// ---- ports (l2_kiss_port.cpp) ----------------------------------------------------------
// Opens the kiss ports of the configuration; waitfd is the service's wait set,
// into which the ports' own wait set is put. Returns the number of kiss ports.
int kiss_open(const port_cfg* cfg, int n, int waitfd);
void kiss_shutdown();
void kiss_poll();                                   // TNC I/O, reconnects, link timers
unsigned kiss_wait(unsigned ms);                    // ms, or less when a timer is due sooner
void kiss_port_send(int port, const ax25::frame& f);   // to the TNC, and to the monitor
int kiss_port_index(int number);                    // index in kports of port `number`, -1 none
bool kiss_port_up(int number);                      // tests: the TNC is connected

// ---- other stations' links (l2_kiss_heard.cpp) ---------------------------------------------
bool heard_mod128(int port, const ax25::frame& f);  // the pair's link opened with SABME
void heard_frame(int port, const ax25::frame& f);   // SABME notes a pair; SABM, DISC, DM end it
void heard_reset();

// ---- links (l2_kiss_link.cpp) ------------------------------------------------------------
void ax_input(int port, std::span<const std::uint8_t> bytes);   // a frame from the TNC
void ax_tick(std::uint64_t now);
std::uint64_t ax_deadline();
void ax_reset();
// The box's operations on a TR_AX25 link.
int ax_state(const link& l);
int ax_room256(const link& l);
void ax_flush(link& l);                             // the queued bytes into the machine
bool ax_control(int op, link& l, int h);            // false: the generic code does it
void ax_prepare(link& l);                           // an outgoing link on port l.port
// The AX.25 port for an outgoing link to dest: a route line, else the first port; 0 none.
int ax_route(const address& dest);
// A leading "N:" word (the first address) is taken off the block; N, or -1 without one.
int ax_take_port(addrblock& a);
int ax_take_port(frameblock& f);

// ---- frames (l2_kiss_frame.cpp) ---------------------------------------------------------
void addr_to_call(const address& a, ax25::callsign& c);
void call_to_addr(const ax25::callsign& c, address& a);
bool call_eq(const ax25::callsign& a, const ax25::callsign& b);    // call and SSID
void ax_monitor(const ax25::frame& f, int number, bool transmitted);
// UI frames on every AX.25 port, or the one of an "N:" prefix; 0 when there are
// no AX.25 ports (the frame is then only monitored as before).
int kiss_send_ui(const frameblock& f);

} // namespace vm::l2
