// l2_config.h — the port configuration "l2ports.vmr" in the home directory.
//
// One port per line; ';' or '#' starts a comment; blank lines are skipped.
//   tcp ADDR:PORT telnet                 terminal logins (call and terminal password)
//   tcp ADDR:PORT link                   a local node or gateway; its first line is the
//                                        login text; loopback addresses only
//   route CALL tcp ADDR:PORT [link|telnet]  outgoing connections to CALL (any SSID);
//                                        link (the default) sends the box's call first
// ADDR is a numeric IPv4 address or an IPv6 address in brackets ("[::1]:6300").
// Ports are numbered 1.. in the order of the file (0 is the loopback port).
#pragma once

#include "link/l2api.h"

#include <cstdint>

namespace vm::l2 {

constexpr int MAXPORTS = 15;                 // port numbers 1..15 (the monitor mask has 16 bits)
constexpr const char* PORTFILE = "l2ports.vmr";

enum port_kind : std::uint8_t { PK_NONE = 0, PK_TELNET, PK_LINK, PK_ROUTE };

struct port_cfg {
    port_kind kind = PK_NONE;
    bool telnet = false;                     // telnet protocol on the connection
    char host[48] = {};                      // numeric address text
    std::uint16_t tcpport = 0;
    address call{};                          // route: the destination call
    int line = 0;                            // line number in the file
};

// Parses one line. 1 a port in out, 0 nothing on the line, -1 bad (err says why).
int parse_port_line(const char* line, port_cfg& out, char* err, unsigned errsize);
// Reads the file (created with the default ports when missing); bad lines are
// traced and skipped. Returns the number of ports in out.
int load_ports(port_cfg* out, int max);
bool host_is_loopback(const char* host);

} // namespace vm::l2
