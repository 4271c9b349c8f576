// l2_kiss_frame.cpp — AX.25 frames in the driver's forms: calls as 7-byte
// addresses, frames as monitor blocks, and UI frames the box sends (beacons)
// going out on the AX.25 ports.
#include "link/l2_kiss.h"

#include "kernel/trace.h"

#include <algorithm>
#include <cstring>

namespace vm::l2 {

// Converts calls and frames between the driver's blocks and the AX.25 types. ax_monitor turns a
// decoded frame into a frameblock for mon_frame; kiss_send_ui goes the other way, building one UI
// frame and passing it to kiss_port_send for each chosen port. Both rely on the two address
// converters, which change blank padding into a terminated string and back.
void addr_to_call(const address& a, ax25::callsign& c) {
    c = ax25::callsign{};
    int n = 0;
    for (int i = 0; i < 6 && a.b[i] != ' ' && a.b[i]; ++i) c.call[n++] = char(a.b[i]);
    c.call[n] = 0;
    c.ssid = std::uint8_t(a.b[6] & 15);
}

void call_to_addr(const ax25::callsign& c, address& a) {
    // Blanks go in first so that a short call is padded, as the six-byte comparisons of addresses
    // need.
    std::memset(a.b, ' ', 6);
    for (int i = 0; i < 6 && c.call[i]; ++i) a.b[i] = std::uint8_t(c.call[i]);
    a.b[6] = std::uint8_t(c.ssid & 15);
}

bool call_eq(const ax25::callsign& a, const ax25::callsign& b) {
    // The bit flag is left out, so a call matches whether or not its flag is set.
    return a.ssid == b.ssid && std::strncmp(a.call, b.call, sizeof a.call) == 0;
}

namespace {

std::uint8_t block_type(ax25::ftype t) {
    switch (t) {
    case ax25::ftype::I: return FT_I;
    case ax25::ftype::RR: return FT_RR;
    case ax25::ftype::RNR: return FT_RNR;
    case ax25::ftype::REJ: return FT_REJ;
    case ax25::ftype::SREJ: return FT_SREJ;
    case ax25::ftype::SABM: return FT_SABM;
    case ax25::ftype::SABME: return FT_SABME;
    case ax25::ftype::DISC: return FT_DISC;
    case ax25::ftype::DM: return FT_DM;
    case ax25::ftype::UA: return FT_UA;
    case ax25::ftype::FRMR: return FT_FRMR;
    case ax25::ftype::UI: return FT_UI;
    case ax25::ftype::XID: return FT_XID;
    case ax25::ftype::TEST: return FT_TEST;
    case ax25::ftype::invalid: break;
    }
    return 0;
}

} // namespace

void ax_monitor(const ax25::frame& f, int number, bool transmitted) {
    frameblock b{};
    call_to_addr(f.dest, b.dest);
    call_to_addr(f.source, b.source);
    // Clamped before the loop, which uses it as the bound for writing b.digi.
    b.ndigi = std::uint8_t(std::clamp(f.ndigi, 0, MAXDIGI));
    for (int i = 0; i < b.ndigi; ++i) {
        call_to_addr(f.digi[i], b.digi[i]);
        // Ends as the place of the last digipeater whose flag is set: flags 1, 1, 0 give 2.
        if (f.digi[i].bit) b.repeated = std::uint8_t(i + 1);
    }
    b.port = std::uint8_t(number);
    b.pid = f.pid;
    b.type = block_type(f.type);
    b.command = f.command;
    b.pf = f.pf;
    b.nr = f.nr;
    b.ns = f.ns;
    b.transmitted = transmitted;
    b.len = std::uint16_t(std::min<std::size_t>(f.info.size(), 0xFFFF));
    // The block borrows the frame's bytes, so data is valid only while f lives and is unchanged.
    b.data = f.info.empty() ? nullptr : f.info.data();
    mon_frame(b);
}

int kiss_send_ui(const frameblock& f) {
    if (nkiss == 0) return 0;
    // Works on a copy because ax_take_port removes the prefix and moves the digipeaters up, while
    // the caller's block is const.
    frameblock b = f;
    const int only = ax_take_port(b);
    // No prefix gives -1 and "0:" gives 0; both fail the test for > 0 and so mean every port.
    if (only > 0 && kiss_port_index(only) < 0) {
        trace(2, "l2kiss", "UI frame: no AX.25 port %d", only);
        // Counts as handled although nothing was sent; 0 is kept for having no AX.25 ports.
        return 1;
    }
    ax25::frame u;
    u.type = ax25::ftype::UI;
    u.command = true;
    u.pf = f.pf != 0;
    // A PID of 0 is taken as not given.
    u.pid = f.pid ? f.pid : 0xF0;
    addr_to_call(b.dest, u.dest);
    u.ndigi = std::min<int>(b.ndigi, ax25::MAXDIGI);
    for (int i = 0; i < u.ndigi; ++i) addr_to_call(b.digi[i], u.digi[i]);
    if (f.data && f.len) u.info.assign(f.data, f.data + std::min<std::size_t>(f.len, ax25::MAXINFO));
    for (int i = 0; i < nkiss; ++i) {
        if (only > 0 && kports[i].number != only) continue;
        // The source is the station call of the port in use, not the block's; the rest of the
        // frame is shared by all ports.
        u.source = kports[i].call;
        kiss_port_send(i, u);
    }
    return 1;
}

} // namespace vm::l2
