// ax25_link_xid.cpp — XID parameter negotiation (AX.25 2.2 section 4.3.3.7).
//
// Information field: format indicator 0x82, group identifier 0x80, group
// length (2 bytes, high byte first), then parameters: PI, PL, PL bytes of value.
//   PI  2 classes of procedures  2 bytes   balanced 0x0001, half 0x0020, full 0x0040
//   PI  3 HDLC optional functions 3 bytes  REJ, SREJ, modulo 8/128, TEST, ...
//   PI  6 I field length Rx      in bits
//   PI  8 window size Rx         frames
//   PI  9 acknowledgement timer  ms
//   PI 10 retries                count
// Values are high byte first. Erratum: the document's own example of PI 3
// ("86 A8 02": REJ, SREJ, extended address, modulo 128, TEST, 16-bit FCS,
// synchronous transmit) only reads as its bit table says with the low byte
// first; that order is used for PI 3.
#include "link/ax25_link.h"

#include <algorithm>

namespace vm::ax25 {

namespace {

constexpr std::uint8_t XID_FI = 0x82;
constexpr std::uint8_t XID_GI = 0x80;

void put_param(std::vector<std::uint8_t>& out, std::uint8_t pi, std::uint32_t v, int len,
               bool low_first = false) {
    out.push_back(pi);
    out.push_back(std::uint8_t(len));
    for (int i = 0; i < len; ++i) {
        const int shift = low_first ? 8 * i : 8 * (len - 1 - i);
        out.push_back(std::uint8_t(v >> shift));
    }
}

int bytes_for(std::uint32_t v) {
    int n = 1;
    while (n < 4 && (v >> (8 * n)) != 0) ++n;
    return n;
}

} // namespace

int xid_decode(std::span<const std::uint8_t> info, xid_params& p_r) {
    if (info.size() < 4 || info[0] != XID_FI || info[1] != XID_GI) return -1;
    const std::size_t gl = std::size_t(info[2]) << 8 | info[3];
    if (4 + gl > info.size()) return -1;
    xid_params p;
    std::size_t i = 4;
    const std::size_t end = 4 + gl;
    while (i < end) {
        if (i + 2 > end) return -1;
        const std::uint8_t pi = info[i];
        const std::size_t pl = info[i + 1];
        i += 2;
        if (i + pl > end) return -1;
        std::uint32_t v = 0;
        if (pl <= 4) {
            for (std::size_t j = 0; j < pl; ++j) {
                if (pi == 3) v |= std::uint32_t(info[i + j]) << (8 * j);
                else v = v << 8 | info[i + j];
            }
        }
        switch (pi) {
        case 2:  p.classes = std::uint16_t(v); break;
        case 3:  p.hdlc = v;                   break;
        case 6:  p.n1_rx_bits = v;             break;
        case 8:  p.k_rx = v;                   break;
        case 9:  p.t1_ms = v;                  break;
        case 10: p.n2 = v;                     break;
        default:                               break;   // Tx values and others
        }
        i += pl;
    }
    p_r = p;
    return 0;
}

std::vector<std::uint8_t> xid_encode(const xid_params& p) {
    std::vector<std::uint8_t> out = {XID_FI, XID_GI, 0, 0};
    if (p.classes) put_param(out, 2, p.classes, 2);
    if (p.hdlc) put_param(out, 3, p.hdlc, 3, true);
    if (p.n1_rx_bits) put_param(out, 6, p.n1_rx_bits, bytes_for(p.n1_rx_bits));
    if (p.k_rx) put_param(out, 8, p.k_rx, bytes_for(p.k_rx));
    if (p.t1_ms) put_param(out, 9, p.t1_ms, bytes_for(p.t1_ms));
    if (p.n2) put_param(out, 10, p.n2, bytes_for(p.n2));
    const std::size_t gl = out.size() - 4;
    out[2] = std::uint8_t(gl >> 8);
    out[3] = std::uint8_t(gl);
    return out;
}

// The peer's receive limits bound what we send; its timer and retries are
// taken when they are the more patient ones.
void data_link::apply_xid(const xid_params& peer) {
    if (peer.n1_rx_bits >= 8) _n1 = std::min(_n1, int(std::min<std::uint32_t>(peer.n1_rx_bits / 8, MAXINFO)));
    if (peer.k_rx >= 1) {
        _k_max = std::min(_k_max, int(std::min<std::uint32_t>(peer.k_rx, 127)));
        set_modulo(_mod);
    }
    if (peer.t1_ms) _t1v = std::clamp(int(std::min<std::uint32_t>(peer.t1_ms, 600000)), _t1v, t1_ceiling());
    if (peer.n2) _n2 = std::max(_n2, int(std::min<std::uint32_t>(peer.n2, 255)));
}

xid_params data_link::our_xid(const xid_params& peer) const {
    xid_params p;
    p.classes = XID_BALANCED | XID_HALF_DUPLEX;
    const bool m128 = _mod == 128 || (peer.hdlc & XID_MOD128) != 0;
    p.hdlc = XID_REJ | XID_SREJ | XID_EXTADDR | XID_TEST | XID_FCS16 | XID_SYNC_TX
             | (m128 ? XID_MOD128 : XID_MOD8);
    p.n1_rx_bits = std::uint32_t(_n1) * 8;
    p.k_rx = std::uint32_t(m128 ? std::min(_k_max, 127) : std::min(_k_max, 7));
    p.t1_ms = std::uint32_t(_t1v);
    p.n2 = std::uint32_t(_n2);
    return p;
}

} // namespace vm::ax25
