// l2api.h — the layer-2 service the box's link side talks to: the operations
// of a radio driver table (incoming connections, accept, refuse, link state,
// connection information, received frames, transmit room, queued bytes,
// disconnect, monitor frames, UI frames, version), served by the box's own
// ports (TCP terminal and link ports, outgoing TCP routes, an in-process
// loopback for tests; AX.25 over KISS later). The box side never sees which
// kind of port a link uses.
//
// Handles are small positive numbers; 0 means none. Nothing here blocks: the
// service does its socket work when the box polls it (l2_poll), and the box
// side waits with sleeps between polls as it always does.
#pragma once

#include <cstdint>

namespace vm::l2 {

constexpr int MAXDIGI = 8;

// An address in the driver's form: six characters padded with blanks, then a
// byte whose low 4 bits are the SSID.
struct address {
    std::uint8_t b[7];
};

// The 96-byte frame block of the driver, as fields.
enum frame_type : std::uint8_t {
    FT_I = 1, FT_RR = 2, FT_RNR = 3, FT_REJ = 4, FT_SABM = 5, FT_DISC = 6, FT_DM = 7,
    FT_UA = 8, FT_FRMR = 9, FT_UI = 10,
    // kinds the driver list lacks (AX.25 2.2 ports)
    FT_SABME = 11, FT_SREJ = 12, FT_XID = 13, FT_TEST = 14
};

struct frameblock {
    address dest;
    address source;
    std::uint8_t ndigi;          // 0..8
    std::uint8_t repeated;       // digipeaters that have already repeated the frame
    std::uint8_t port;
    std::uint8_t boxbuilt;       // 1 in blocks the box builds
    std::uint8_t pid;
    std::uint8_t type;           // frame_type
    std::uint8_t command;        // 1 command, 0 response
    std::uint8_t pf;             // poll/final bit
    std::uint8_t nr;             // first sequence number (RR, RNR, REJ; I: N(R))
    std::uint8_t ns;             // second sequence number (I frames: N(S))
    std::uint8_t dama;
    std::uint8_t transmitted;    // 1 sent by this station, 0 received
    std::uint16_t len;           // data length
    const std::uint8_t* data;
    address digi[MAXDIGI];
};

// Connection information: remote station, the call it connected to, its path.
struct conninfo {
    address remote;
    address local;
    std::uint8_t ndigi;
    address digi[MAXDIGI];
};

// A received data frame of a connection; valid until release_frame().
struct rxframe {
    std::uint16_t len;
    const std::uint8_t* data;
};

// Address block of make_address / find_pair / new_connection.
struct addrblock {
    address source;
    address dest;
    std::uint8_t ndigi;
    address digi[MAXDIGI];
};

// Link control sub-functions (code 0x0D of the driver).
enum control_op {
    LC_CONNECT = 1, LC_ACCEPT = 2, LC_REFUSE = 3, LC_DISCONNECT = 4, LC_RELEASE = 6,
    LC_SEND = 7, LC_FRAME_DONE = 0x0F, LC_SHELL = 0x12
};

// ---- the operations ------------------------------------------------------------------
int init();                                        // load "l2ports.vmr", open the ports; 0 none usable
void shutdown();                                   // close every port and link (exit handler)
const char* version();                             // version text of the service
void poll();                                       // socket work: accept, read, write (never blocks)
// Sleeps the current task up to ms (like wdelay) but wakes early when a TCP
// socket of the service has work, then polls. Without TCP ports a plain wdelay.
int wait_any(unsigned ms);

int incoming(const char* linkcall);                // a new incoming connection to that call, 0 none
int link_state(int h);                             // 0/1 no link, 2..4 being set up, 5..7 established
const conninfo* info(int h);                       // null for an unknown handle
int find_pair(const addrblock& a);                 // handle with the same address pair, 0 none
const rxframe* next_frame(int h);                  // null when nothing was received
int room256(int h);                                // non-zero when 256 more bytes may be queued
void queue_byte(int h, std::uint8_t byte);
void control(int op, int h);
int new_connection(const addrblock& a);            // handle of a connection prepared from a
void make_address(addrblock& a, const char* own, const char* path); // "CALL", "CALL via D1,D2", "CALL D1 D2"

// Where a link comes from: the remote address of a TCP link ("" otherwise), and
// the uplink a session gets ("TELNET" for the telnet login ports, "" otherwise).
const char* peerhost(int h);
const char* uplink(int h);

// Frame monitor: frames of every port, sent and received, in the block form.
void monitor_on(std::uint16_t portmask);
void monitor_off();
int monitor_running();
const frameblock* monitor_next();                  // null when none; valid until monitor_done()
void monitor_done();
void send_ui(const frameblock& f);

// ---- address text helpers --------------------------------------------------------------
void addr_from_text(address& a, const char* call);         // "DB0XYZ-8"
void addr_text(const address& a, char* out);               // out: at least 10 characters

} // namespace vm::l2
