// l2_config.h — the port configuration "l2ports.vmr" in the home directory.
//
// One port per line; ';' or '#' starts a comment; blank lines are skipped.
//   tcp ADDR:PORT telnet                 terminal logins (call and terminal password)
//   tcp ADDR:PORT link                   a local node or gateway; its first line is the
//                                        login text; loopback addresses only
//   route CALL tcp ADDR:PORT [link|telnet]  outgoing connections to CALL (any SSID);
//                                        link (the default) sends the box's call first
//   kiss ADDR:PORT CALL [options]        AX.25 over a KISS TNC reached by TCP (the box
//                                        connects, and reconnects when it is lost)
//   kiss serial DEVICE SPEED CALL [options]  AX.25 over a KISS TNC on a serial line
//   route CALL ax25 N                    outgoing connections to CALL over AX.25 port N
// ADDR is a numeric IPv4 address or an IPv6 address in brackets ("[::1]:6300").
// Ports are numbered 1.. in the order of the file (0 is the loopback port); a
// kiss port may take another number with port=N. CALL of a kiss port is its
// station call, the source of the UI frames sent on it. Options (name=value):
//   port=N (1..15), kissport=N (the TNC's port, 0..15), txdelay, persist,
//   slottime, txtail (0..255, sent to the TNC at connect), duplex (0 or 1),
//   paclen (N1, 1..2048), maxframe (k, 1..7; 1..127 with v22), retries (N2,
//   1..255), frack (initial T1), resptime (T2), check (T3), in ms or with an
//   "s" suffix in seconds, and v22 (open links with SABME, modulo 128).
#pragma once

#include "link/l2api.h"

#include <cstdint>

namespace vm::l2 {

constexpr int MAXPORTS = 15;                 // port numbers 1..15 (the monitor mask has 16 bits)
constexpr const char* PORTFILE = "l2ports.vmr";

enum port_kind : std::uint8_t { PK_NONE = 0, PK_TELNET, PK_LINK, PK_ROUTE, PK_KISS, PK_AXROUTE };

// Options of a kiss port; -1 (KISS parameters) or 0 (link values): not given.
struct kiss_cfg {
    bool serial = false;
    char device[96] = {};                    // serial: the device path
    unsigned speed = 0;                      // serial: bits per second
    int number = 0;                          // port=N; 0: its place in the file
    int kissport = 0;
    int txdelay = -1, persist = -1, slottime = -1, txtail = -1, duplex = -1;
    int paclen = 0, maxframe = 0, retries = 0, frack = 0, resptime = 0, check = 0;
    bool v22 = false;
};

struct port_cfg {
    port_kind kind = PK_NONE;
    bool telnet = false;                     // telnet protocol on the connection
    char host[48] = {};                      // numeric address text
    std::uint16_t tcpport = 0;
    address call{};                          // route: the destination call; kiss: the station call
    int axport = 0;                          // route ax25: the AX.25 port number
    kiss_cfg kiss;                           // kiss ports
    int line = 0;                            // line number in the file
};

// Parses one line. 1 a port in out, 0 nothing on the line, -1 bad (err says why).
int parse_port_line(const char* line, port_cfg& out, char* err, unsigned errsize);
// Reads the file (created with the default ports when missing); bad lines are
// traced and skipped. Returns the number of ports in out.
int load_ports(port_cfg* out, int max);
bool host_is_loopback(const char* host);
// "1.2.3.4:N" or "[v6]:N" into out's host and tcpport; 0, or -1 when bad.
int parse_hostport(const char* text, port_cfg& out);
// The words of a kiss line after "kiss" (l2_kiss_config.cpp); as parse_port_line.
int parse_kiss_words(char (*w)[64], int n, port_cfg& out, char* err, unsigned errsize);

} // namespace vm::l2
