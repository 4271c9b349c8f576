// l2_telnet.h — the byte stream of a TCP port: telnet commands (RFC 854) and
// option negotiation (RFC 855 ff.), and the line ends of text connections.
//
// Input: IAC IAC is a data byte 0xFF; WILL/WONT/DO/DONT are answered (BINARY
// and SUPPRESS-GO-AHEAD accepted, ECHO only while the port offers it, the rest
// refused); subnegotiations and the other commands are dropped. On a text
// connection CR, CR LF, CR NUL and a lone LF each give one CR, the box's line
// end. Output: CR becomes CR LF on a text connection, 0xFF is doubled on a
// telnet connection. A direction in which BINARY was agreed is passed as is.
#pragma once

#include <cstdint>
#include <vector>

namespace vm::l2 {

constexpr std::uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr std::uint8_t OPT_BINARY = 0, OPT_ECHO = 1, OPT_SGA = 3;

struct telnet_codec {
    bool telnet = false;        // IAC sequences are commands
    bool text = false;          // line ends converted
    std::uint8_t st = 0;        // parser state (l2_telnet.cpp)
    std::uint8_t verb = 0;
    bool cr_in = false;         // the last data byte in was a CR
    bool cr_out = false;        // the last data byte out was a CR
    bool seen = false;          // the peer sent a telnet command
    bool we[4] = {};            // our options on (BINARY, ECHO, -, SGA)
    bool they[4] = {};          // the peer's options on
};

telnet_codec telnet_codec_for(bool telnet, bool text);

// Decodes n received bytes: data for the box to `data`, answers to `reply`.
void tn_input(telnet_codec& c, const std::uint8_t* in, int n, std::vector<std::uint8_t>& data,
              std::vector<std::uint8_t>& reply);
// Encodes n bytes the box sends.
void tn_output(telnet_codec& c, const std::uint8_t* in, int n, std::vector<std::uint8_t>& out);
// Offers (on) or withdraws our ECHO: the peer stops echoing what it types.
void tn_echo(telnet_codec& c, bool on, std::vector<std::uint8_t>& out);

} // namespace vm::l2
