// l2loop.h — the loopback port: a test in the same process plays a radio
// station. Its connection comes in exactly as a radio link would (pending
// until the login daemon accepts or refuses it), with any call and path, and
// its frames appear in the monitor.
#pragma once

#include <cstdint>

namespace vm::l2 {

constexpr int LOOPPORT = 0;            // the port number its frames carry

enum loop_state { LOOP_GONE = 0, LOOP_WAITING = 1, LOOP_CONNECTED = 2 };

// Connects `from` (with SSID, e.g. "DL1ABC-2") to the box's call `to`, over
// the digipeaters in `via` ("DB0AA,DB0BB" or null). Returns a station number.
int loop_connect(const char* from, const char* to, const char* via);
int loop_status(int station);                                 // loop_state
int loop_send(int station, const void* bytes, int len);       // into the box
int loop_recv(int station, void* buf, int max);               // what the box sent
void loop_disconnect(int station);                            // the station hangs up
// A station that answers outgoing connections of the box (makeconn) to `call`.
int loop_listen(const char* call);
int loop_accepted(int listener);                              // station of the next accepted link, 0 none
void loop_ui(const char* from, const char* to, std::uint8_t pid, const void* data, int len);
void loop_reset();                                            // tests: forget every station
void loop_poll();                                             // answers the box's connections (l2::poll)

} // namespace vm::l2
