// ax25_codec.cpp — AX.25 2.2 frames <-> bytes (no flags, no FCS: KISS adds none).
//
// Frame:   address field (2..10 addresses of 7 bytes), control (1 byte; I and
//          S frames 2 bytes in modulo 128), PID (I and UI only), information.
// Address: 6 bytes call, each character shifted left by one, blank padded;
//          then the SSID byte:
//            bit 7    C bit (destination, source) or H bit (digipeater: has repeated)
//            bit 6..5 reserved, sent as 1, ignored when received
//            bit 4..1 SSID
//            bit 0    extension bit: 1 on the last address only
// Control, modulo 8:
//   I  N(R)<<5 | P<<4 | N(S)<<1 | 0
//   S  N(R)<<5 | P/F<<4 | SS<<2 | 01      SS: RR 0, RNR 1, REJ 2, SREJ 3
//   U  M M M P/F M M 1 1 (bit 7..0)       the M bits name the type (table below)
// Control, modulo 128, I and S frames (first byte sent first):
//   I  N(S)<<1 | 0,          N(R)<<1 | P
//   S  SS<<2 | 01,           N(R)<<1 | P/F   (bits 7..4 of the first byte reserved: 0)
#include "link/ax25_frame.h"

#include <cstdio>
#include <cstring>

namespace vm::ax25 {
namespace {

constexpr std::uint8_t EXT = 0x01, CH_BIT = 0x80, RESERVED = 0x60, PF8 = 0x10;

struct utype {
    ftype type;
    std::uint8_t ctl;       // P/F bit clear
    bool info;              // may carry an information field
};
constexpr utype utypes[] = {
    {ftype::SABM, 0x2F, false}, {ftype::SABME, 0x6F, false}, {ftype::DISC, 0x43, false},
    {ftype::DM, 0x0F, false},   {ftype::UA, 0x63, false},    {ftype::FRMR, 0x87, true},
    {ftype::UI, 0x03, true},    {ftype::XID, 0xAF, true},    {ftype::TEST, 0xE3, true},
};

const utype* utype_of_ctl(std::uint8_t ctl)
{
    for (const auto& u : utypes)
        if (u.ctl == (ctl & ~PF8))
            return &u;
    return nullptr;
}

const utype* utype_of(ftype t)
{
    for (const auto& u : utypes)
        if (u.type == t)
            return &u;
    return nullptr;
}

constexpr ftype stypes[] = {ftype::RR, ftype::RNR, ftype::REJ, ftype::SREJ};   // by their SS bits

// The SS bits of an S frame type, or -1.
int s_bits(ftype t)
{
    for (int i = 0; i < 4; i++)
        if (stypes[i] == t)
            return i;
    return -1;
}

bool call_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// One 7-byte address; the caller has checked the length.
int get_address(const std::uint8_t* p, callsign& c_r)
{
    callsign c;
    int n = 0;
    for (int i = 0; i < 6; i++) {
        if (p[i] & 1)                       // the low bit of a shifted character is 0
            return -1;
        char ch = char(p[i] >> 1);
        if (ch == ' ') {
            continue;
        }
        if (!call_char(ch) || n != i)       // blanks only as trailing padding
            return -1;
        c.call[n++] = ch;
    }
    if (n == 0)
        return -1;
    c.ssid = std::uint8_t((p[6] >> 1) & 0x0F);
    c.bit = (p[6] & CH_BIT) != 0;
    c_r = c;
    return 0;
}

// Address field: returns its length in bytes, or -1.
int get_addresses(std::span<const std::uint8_t> b, frame& f)
{
    std::size_t pos = 0;
    for (int k = 0; k < 2 + MAXDIGI; k++, pos += 7) {
        if (pos + 7 > b.size())
            return -1;
        callsign* c = k == 0 ? &f.dest : k == 1 ? &f.source : &f.digi[k - 2];
        if (get_address(&b[pos], *c) != 0)
            return -1;
        bool last = (b[pos + 6] & EXT) != 0;
        if (last) {
            if (k == 0)
                return -1;                  // a source address must follow
            f.ndigi = k - 1;
            return int(pos + 7);
        }
    }
    return -1;                              // no extension bit within 10 addresses
}

// Control field: returns its length in bytes, or -1.
int get_control(std::span<const std::uint8_t> b, bool mod128, frame& f)
{
    if (b.empty())
        return -1;
    std::uint8_t c0 = b[0];
    if ((c0 & 0x03) == 0x03) {
        const utype* u = utype_of_ctl(c0);
        if (!u)
            return -1;
        f.type = u->type;
        f.pf = (c0 & PF8) != 0;
        return 1;
    }
    bool is_i = (c0 & 0x01) == 0;
    if (is_i)
        f.type = ftype::I;
    else
        f.type = stypes[(c0 >> 2) & 0x03];
    f.mod128 = mod128;
    if (!mod128) {
        f.nr = std::uint8_t(c0 >> 5);
        f.pf = (c0 & PF8) != 0;
        if (is_i)
            f.ns = std::uint8_t((c0 >> 1) & 0x07);
        return 1;
    }
    if (b.size() < 2)
        return -1;
    f.nr = std::uint8_t(b[1] >> 1);
    f.pf = (b[1] & 0x01) != 0;
    if (is_i)
        f.ns = std::uint8_t(c0 >> 1);
    return 2;
}

void put_address(const callsign& c, bool bit, bool last, std::uint8_t* p)
{
    std::size_t n = strnlen(c.call, 6);
    for (std::size_t i = 0; i < 6; i++)
        p[i] = std::uint8_t((i < n ? c.call[i] : ' ') << 1);
    p[6] = std::uint8_t((bit ? CH_BIT : 0) | RESERVED | (c.ssid << 1) | (last ? EXT : 0));
}

bool valid_call(const callsign& c)
{
    std::size_t n = strnlen(c.call, sizeof c.call);
    if (n == 0 || n > 6 || c.ssid > 15)
        return false;
    for (std::size_t i = 0; i < n; i++)
        if (!call_char(c.call[i]))
            return false;
    return true;
}

// Control bytes of f into ctl; returns their number, or -1.
int put_control(const frame& f, std::uint8_t* ctl)
{
    if (const utype* u = utype_of(f.type)) {
        ctl[0] = std::uint8_t(u->ctl | (f.pf ? PF8 : 0));
        return 1;
    }
    if (f.type != ftype::I && s_bits(f.type) < 0)
        return -1;
    int mod = f.mod128 ? 128 : 8;
    if (f.nr >= mod || (f.type == ftype::I && f.ns >= mod))
        return -1;
    std::uint8_t low = f.type == ftype::I ? std::uint8_t(f.ns << 1) : std::uint8_t(s_bits(f.type) << 2 | 0x01);
    if (!f.mod128) {
        ctl[0] = std::uint8_t(f.nr << 5 | (f.pf ? PF8 : 0) | low);
        return 1;
    }
    ctl[0] = low;
    ctl[1] = std::uint8_t(f.nr << 1 | (f.pf ? 1 : 0));
    return 2;
}

bool has_pid_field(ftype t) { return t == ftype::I || t == ftype::UI; }

bool may_carry_info(ftype t)
{
    if (t == ftype::I)
        return true;
    const utype* u = utype_of(t);
    return u && u->info;
}

} // namespace

int decode(std::span<const std::uint8_t> bytes, bool mod128, frame& f_r)
{
    if (bytes.size() < 15)
        return -1;
    frame f;
    int alen = get_addresses(bytes, f);
    if (alen < 0)
        return -1;
    // dest C=1 / source C=0 command, the opposite a response; equal bits (a
    // station older than 2.0): command.
    f.command = f.dest.bit || !f.source.bit;
    auto rest = bytes.subspan(std::size_t(alen));
    int clen = get_control(rest, mod128, f);
    if (clen < 0)
        return -1;
    rest = rest.subspan(std::size_t(clen));
    if (has_pid_field(f.type)) {
        if (rest.empty())
            return -1;
        f.has_pid = true;
        f.pid = rest[0];
        rest = rest.subspan(1);
    }
    if (!rest.empty() && !may_carry_info(f.type))
        return -1;
    if (rest.size() > MAXINFO)
        return -1;
    f.info.assign(rest.begin(), rest.end());
    f_r = std::move(f);
    return 0;
}

int encode(const frame& f, std::span<std::uint8_t> out)
{
    if (f.ndigi < 0 || f.ndigi > MAXDIGI || !valid_call(f.dest) || !valid_call(f.source))
        return -1;
    for (int i = 0; i < f.ndigi; i++)
        if (!valid_call(f.digi[i]))
            return -1;
    std::uint8_t ctl[2];
    int clen = put_control(f, ctl);
    if (clen < 0)
        return -1;
    if (f.info.size() > MAXINFO || (!f.info.empty() && !may_carry_info(f.type)))
        return -1;
    bool pid = has_pid_field(f.type);
    std::size_t total = 7 * std::size_t(2 + f.ndigi) + std::size_t(clen) + (pid ? 1 : 0) + f.info.size();
    if (total > out.size())
        return -1;
    std::uint8_t* p = out.data();
    put_address(f.dest, f.command, false, p);
    put_address(f.source, !f.command, f.ndigi == 0, p + 7);
    p += 14;
    for (int i = 0; i < f.ndigi; i++, p += 7)
        put_address(f.digi[i], f.digi[i].bit, i == f.ndigi - 1, p);
    for (int i = 0; i < clen; i++)
        *p++ = ctl[i];
    if (pid)
        *p++ = f.pid;
    if (!f.info.empty())
        std::memcpy(p, f.info.data(), f.info.size());
    return int(total);
}

int parse_call(const char* text, callsign& c_r)
{
    if (!text)
        return -1;
    callsign c;
    int n = 0;
    const char* s = text;
    for (; *s && *s != '-'; s++) {
        char ch = *s >= 'a' && *s <= 'z' ? char(*s - 'a' + 'A') : *s;
        if (!call_char(ch) || n == 6)
            return -1;
        c.call[n++] = ch;
    }
    if (n == 0)
        return -1;
    if (*s == '-') {
        s++;
        int ssid = 0, digits = 0;
        for (; *s >= '0' && *s <= '9'; s++, digits++)
            ssid = ssid * 10 + (*s - '0');
        if (digits == 0 || digits > 2 || *s || ssid > 15)
            return -1;
        c.ssid = std::uint8_t(ssid);
    }
    c_r = c;
    return 0;
}

void call_text(const callsign& c, char* out)
{
    int n = int(strnlen(c.call, 6));
    if (c.ssid)
        std::snprintf(out, 10, "%.*s-%u", n, c.call, unsigned(c.ssid & 0x0F));
    else
        std::snprintf(out, 10, "%.*s", n, c.call);
}

} // namespace vm::ax25
