// kiss.h — the KISS framing between the box and a TNC: frames between FEND
// bytes, FEND and FESC inside a frame escaped, a type byte in front.
//
//   FEND  type  data (escaped)  FEND
//   type: high nibble the TNC's port, low nibble the command:
//         0 data (an AX.25 frame without FCS), 1 TXDELAY, 2 P-persistence,
//         3 SLOTTIME, 4 TXTAIL, 5 FULLDUPLEX; 0xFF leaves KISS mode
//   escapes: FEND -> FESC TFEND, FESC -> FESC TFESC (the type byte included:
//            port 12's data type is 0xC0)
//
// The decoder takes one byte at a time, so reads split anywhere are
// reassembled. It keeps data frames only; other commands, empty frames,
// bytes before the first FEND (a stream joined mid-frame), frames with a
// broken escape and frames longer than the buffer are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "link/ax25_frame.h"

namespace vm::kiss {

constexpr std::uint8_t FEND = 0xC0, FESC = 0xDB, TFEND = 0xDC, TFESC = 0xDD;
constexpr int MAXPORT = 15;

// Parameter commands, each with one value byte.
enum class param : std::uint8_t {
    txdelay = 1,      // key-up delay, units of 10 ms
    persist = 2,      // p-persistence: transmit with probability (value+1)/256
    slottime = 3,     // units of 10 ms
    txtail = 4,       // units of 10 ms (obsolete; some TNCs still read it)
    fullduplex = 5,   // 0 half duplex, anything else full duplex
};

// Longest data frame kept: the longest AX.25 frame the codec accepts.
constexpr std::size_t MAXDATA = ax25::MAXFRAME;

struct decoder {
    // Feeds one received byte; returns true when it ended a data frame, which
    // frame() and port() then give until the next put().
    bool put(std::uint8_t b);
    std::span<const std::uint8_t> frame() const { return {buf_ + 1, done_}; }
    int port() const { return port_; }

    std::uint32_t dropped = 0;     // frames dropped: too long or a broken escape

private:
    enum class st : std::uint8_t { hunt, in, esc, bad };
    st st_ = st::hunt;             // nothing is trusted before the first FEND
    std::size_t len_ = 0;          // bytes in buf_, the type byte included
    std::size_t done_ = 0;         // data bytes of the frame just completed
    int port_ = 0;
    std::uint8_t buf_[1 + MAXDATA] = {};
};

// Worst case of an encoded frame of n data bytes: two FENDs and every byte,
// the type byte included, escaped.
constexpr std::size_t encoded_max(std::size_t n) { return 2 * n + 4; }

// A data frame for the TNC's `port` (0..15) into out; returns the bytes
// written, or -1 when the port is out of range or out is too small.
[[nodiscard]] int encode(int port, std::span<const std::uint8_t> data, std::span<std::uint8_t> out);
// A parameter command for `port` (at most 6 bytes); as encode().
[[nodiscard]] int encode_param(int port, param p, std::uint8_t value, std::span<std::uint8_t> out);

} // namespace vm::kiss
