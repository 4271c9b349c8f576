// ax25_frame.h — one AX.25 frame, decoded: addresses with their bits, the
// control field of every frame type in modulo 8 or 128, PID and information.
// The byte codec (decode checks every field against the frame's length) and
// the link machine both work on this form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vm::ax25 {

constexpr int MAXDIGI = 8;
constexpr std::size_t MAXINFO = 2048;        // longest information field accepted
// Longest frame decode accepts and encode writes: 10 addresses, a 2-byte
// control field, PID and information (a buffer of this size always suffices).
constexpr std::size_t MAXFRAME = 7 * (2 + MAXDIGI) + 2 + 1 + MAXINFO;

struct callsign {
    char call[7] = {};          // upper case, NUL-terminated, no padding
    std::uint8_t ssid = 0;      // 0..15
    bool bit = false;           // destination/source: the C bit; digipeater: the H bit
};

enum class ftype : std::uint8_t {
    I, RR, RNR, REJ, SREJ,                 // information and supervisory
    SABM, SABME, DISC, DM, UA, FRMR, UI, XID, TEST,
    invalid
};

struct frame {
    callsign dest;
    callsign source;
    int ndigi = 0;
    callsign digi[MAXDIGI];
    bool command = false;       // from the C bits (dest C=1, source C=0: command)
    bool mod128 = false;        // control field of 2 bytes (I and S frames)
    ftype type = ftype::invalid;
    bool pf = false;            // poll/final
    std::uint8_t nr = 0;        // N(R) of I and S frames
    std::uint8_t ns = 0;        // N(S) of I frames
    bool has_pid = false;       // I and UI frames
    std::uint8_t pid = 0xF0;
    std::vector<std::uint8_t> info;
};

// Decodes a frame without FCS (as KISS carries it). `mod128` says how the
// control field of I and S frames is to be read (known per link); U frames
// have one control byte in both. Returns 0, or -1 when the bytes are not a
// valid frame (too short for a field, no extension bit within 10 addresses, a
// call character other than A-Z, 0-9 or trailing blanks, an unknown U frame,
// an I or UI frame without PID, information on a frame type that has none,
// information longer than MAXINFO); f_r is then unchanged.
// C bits: dest 1 / source 0 is a command, dest 0 / source 1 a response; equal
// bits come from a station older than 2.0, which made no such distinction:
// its frames are taken as commands (so its polls are answered), and the raw
// bits stay visible in dest.bit and source.bit.
[[nodiscard]] int decode(std::span<const std::uint8_t> bytes, bool mod128, frame& f_r);
// Encodes a frame; returns the number of bytes written, or -1 when out is too
// small or the frame is not valid (bad call or SSID, more than MAXDIGI
// digipeaters, N(R)/N(S) outside the modulo, information on a type that has
// none or longer than MAXINFO); out is then unchanged. The C bits are written from `command` in the
// 2.x form (dest.bit and source.bit are not read); digipeater H bits from
// digi[i].bit. I and UI frames always carry `pid` (has_pid is not read),
// other types never do. Fields a type lacks (N(R) of a U frame ...) are ignored.
[[nodiscard]] int encode(const frame& f, std::span<std::uint8_t> out);

// "DB0XYZ-8" <-> callsign; 0, or -1 for a text that is not a call (c_r is
// then unchanged). Letters may be lower case (stored upper case); 1..6
// characters A-Z/0-9, an optional "-n" with n 0..15; bit is cleared.
[[nodiscard]] int parse_call(const char* text, callsign& c_r);
// "CALL", or "CALL-n" when the SSID n is not 0.
void call_text(const callsign& c, char* out);   // out: at least 10 characters

} // namespace vm::ax25
