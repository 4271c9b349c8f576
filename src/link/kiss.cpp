// kiss.cpp — KISS decoder state machine and encoders (framing in kiss.h).
#include "link/kiss.h"

namespace vm::kiss {
namespace {

// Ends the frame in buf (type byte first): true when it is a non-empty data frame.
bool data_frame(const std::uint8_t* buf, std::size_t len) { return len >= 2 && (buf[0] & 0x0F) == 0; }

// Appends b, escaped, at out[pos]; false when out is full.
bool put_escaped(std::span<std::uint8_t> out, std::size_t& pos, std::uint8_t b)
{
    bool esc = b == FEND || b == FESC;
    // Room for both bytes of an escape is checked first, so out never ends in a lone FESC.
    if (pos + (esc ? 2 : 1) > out.size())
        return false;
    if (esc) {
        out[pos++] = FESC;
        out[pos++] = b == FEND ? TFEND : TFESC;
    } else
        out[pos++] = b;
    return true;
}

int encode_typed(std::uint8_t type, std::span<const std::uint8_t> data, std::span<std::uint8_t> out)
{
    std::size_t pos = 0;
    if (out.empty())
        return -1;
    out[pos++] = FEND;
    if (!put_escaped(out, pos, type))
        return -1;
    for (std::uint8_t b : data)
        if (!put_escaped(out, pos, b))
            return -1;
    // The closing FEND needs a byte of its own; on -1 out may already hold part of the frame.
    if (pos >= out.size())
        return -1;
    out[pos++] = FEND;
    return int(pos);
}

} // namespace

bool decoder::put(std::uint8_t b)
{
    done_ = 0;
    // Tested before the state, so a FEND resynchronises from any of them. It ends one frame and
    // opens the next: two frames may share it, and repeated FENDs give empty frames that dropped
    // does not count.
    if (b == FEND) {
        bool ok = st_ == st::in && data_frame(buf_, len_);
        if (st_ == st::bad || st_ == st::esc)
            dropped++;
        if (ok) {
            // len_ includes the type byte: FEND 20 41 42 FEND (hex) gives len_ 3, so two data
            // bytes, and port 2.
            done_ = len_ - 1;
            port_ = buf_[0] >> 4;
        }
        st_ = st::in;
        len_ = 0;
        return ok;
    }
    switch (st_) {
    case st::hunt:
    case st::bad:
        return false;
    case st::esc:
        if (b != TFEND && b != TFESC) {
            st_ = st::bad;
            return false;
        }
        // The restored byte goes on to the store below, so a data byte 0xC0 does not end the
        // frame.
        b = b == TFEND ? FEND : FESC;
        st_ = st::in;
        break;
    case st::in:
        if (b == FESC) {
            st_ = st::esc;
            return false;
        }
        break;
    }
    // A frame that exactly fills buf_ still passes; one byte more makes it bad, counted at the
    // next FEND.
    if (len_ == sizeof buf_) {
        st_ = st::bad;
        return false;
    }
    buf_[len_++] = b;
    return false;
}

int encode(int port, std::span<const std::uint8_t> data, std::span<std::uint8_t> out)
{
    if (port < 0 || port > MAXPORT)
        return -1;
    return encode_typed(std::uint8_t(port << 4), data, out);
}

int encode_param(int port, param p, std::uint8_t value, std::span<std::uint8_t> out)
{
    if (port < 0 || port > MAXPORT)
        return -1;
    const std::uint8_t v[1] = {value};
    return encode_typed(std::uint8_t(port << 4 | std::uint8_t(p)), v, out);
}

} // namespace vm::kiss
