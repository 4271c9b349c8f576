// l2_tcp.h — the TCP side of the layer-2 service: listening ports, connections
// (before and after their login), outgoing routes. Shared by l2_tcp*.cpp,
// l2_login.cpp, l2_route.cpp and the tests.
#pragma once

#include "link/l2_config.h"
#include "link/l2_telnet.h"

#include <cstdint>
#include <sys/socket.h>
#include <vector>

namespace vm::l2 {

constexpr int MAXCONNS = 128;               // TCP connections, logged in or not
constexpr int OUTMAX = 16384;               // bytes queued per connection before room256 says no
constexpr unsigned BUSY_MS = 5000;          // an incoming link the box has not taken by then is turned away
constexpr unsigned LOGIN_MS = 120000;       // call and password must have come by then
constexpr unsigned CONNECT_MS = 30000;      // outgoing TCP set-up
constexpr unsigned CLOSE_MS = 10000;        // a closing connection's output may take this long
constexpr int LOGINLINE = 80;

enum conn_phase : std::uint8_t {
    TC_FREE = 0,
    TC_CALL,          // telnet port: waiting for the call sign
    TC_PASSWORD,      // telnet port: waiting for the terminal password
    TC_LOGINLINE,     // link port: waiting for the login text
    TC_CONNECTING,    // outgoing route: TCP set-up running
    TC_LINKED,        // carries link h
    TC_CLOSING        // sending what is left, then closed
};

struct tcpconn {
    int fd = -1;
    int port = 0;                     // port number 1..MAXPORTS
    conn_phase phase = TC_FREE;
    int h = 0;                        // link handle once there is a link
    telnet_codec tn;
    char line[LOGINLINE + 1] = {};
    int linelen = 0;
    char call[10] = {};
    std::vector<std::uint8_t> out;    // bytes for the socket
    std::size_t outoff = 0;
    char peer[48] = {};               // remote address text
    std::uint64_t since = 0;          // phase start, mono ms
    std::uint64_t deadline = 0;       // closing: close by then
    bool failed = false;              // a write failed: closed at the next poll
    bool skiplf = false;              // the login line ended with CR: a LF next belongs to it
    int epev = -1;                    // events registered with the wait set, -1 none
};

struct tcpport {
    port_cfg cfg;
    int fd = -1;                      // listening socket
    int epev = -1;
};

extern tcpconn conns[MAXCONNS];
extern tcpport ports[MAXPORTS + 1];
extern int nports;                    // highest port number in use

// l2_tcp.cpp
int tcp_open(const port_cfg* cfg, int n);   // ports from the configuration; listening ones opened
void tcp_shutdown();
void tcp_poll();
int tcp_waitfd();                            // the wait set descriptor, -1 none
int listen_port(int port);                   // the bound TCP port of a listening port (tests)
void conn_send(tcpconn& c, const char* text); // text as it is, before any telnet encoding
void conn_close(tcpconn& c, const char* line);// closing after that line (null: none)
void conn_raw(tcpconn& c, const std::vector<std::uint8_t>& bytes);
tcpconn* conn_new();                         // a free slot, cleared; null when the table is full
// A non-blocking TCP socket for the port's host (IPv6 when the host holds a
// ':') and, in ss and len, the address of host and port to bind or connect
// to; -1 when no socket could be made.
int tcp_socket(const port_cfg& p, sockaddr_storage& ss, socklen_t& len);

// l2_login.cpp
void login_start(tcpconn& c);
void login_input(tcpconn& c, const std::uint8_t* data, int n);
// Where the terminal password of a call comes from (the user database; tests
// put in their own). Null restores the user database.
using pwlookup_fn = int (*)(const char* call, char* out);
void set_pwlookup(pwlookup_fn fn);
bool pw_equal(const char* a, const char* b);   // constant time for texts up to LOGINLINE

// l2_route.cpp
void route_connected(tcpconn& c);            // the TCP set-up finished

} // namespace vm::l2
