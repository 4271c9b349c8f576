// bid_record.cpp — the 34-byte record of "bids2.vmr", byte by byte.
//   0..12 bid (NUL-terminated), 13..29 file (NUL-terminated), 30..33 next
//   (int32 little-endian); in the header record bytes 28..29 hold the counter.
#include "store/bid.h"

#include <cstring>

namespace vm {

namespace {

constexpr int BIDOFF = 0;
constexpr int FILEOFF = 13;
constexpr int NEXTOFF = 30;
constexpr int COUNTEROFF = 28;

// Copies a field up to its NUL or its last byte.
void field_text(const std::uint8_t* in, int size, char* out)
{
    int n = 0;
    while (n < size - 1 && in[n]) {
        out[n] = char(in[n]);
        ++n;
    }
    out[n] = 0;
}

// 1 when the field holds a NUL within its first `maxlen` + 1 bytes and every
// character before it lies in lo..hi, and there are at least `minlen`.
bool field_ok(const std::uint8_t* in, int maxlen, int minlen, int lo, int hi)
{
    for (int n = 0; n <= maxlen; ++n) {
        if (!in[n]) return n >= minlen;
        if (in[n] < lo || in[n] > hi) return false;
    }
    return false;
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

} // namespace

void bid_encode(const bid_record& r, std::uint8_t (&out)[BIDRECSIZE])
{
    std::memset(out, 0, sizeof out);
    for (int i = 0; i < BIDLEN && r.bid[i]; ++i) out[BIDOFF + i] = std::uint8_t(r.bid[i]);
    for (int i = 0; i < BIDFILELEN && r.file[i]; ++i) out[FILEOFF + i] = std::uint8_t(r.file[i]);
    const auto next = std::uint32_t(r.next);
    out[NEXTOFF] = std::uint8_t(next);
    out[NEXTOFF + 1] = std::uint8_t(next >> 8);
    out[NEXTOFF + 2] = std::uint8_t(next >> 16);
    out[NEXTOFF + 3] = std::uint8_t(next >> 24);
}

void bid_decode(const std::uint8_t (&in)[BIDRECSIZE], bid_record& r_r)
{
    field_text(in + BIDOFF, FILEOFF - BIDOFF, r_r.bid);
    field_text(in + FILEOFF, NEXTOFF - FILEOFF, r_r.file);
    r_r.next = std::int32_t(std::uint32_t(in[NEXTOFF]) | std::uint32_t(in[NEXTOFF + 1]) << 8 |
                            std::uint32_t(in[NEXTOFF + 2]) << 16 |
                            std::uint32_t(in[NEXTOFF + 3]) << 24);
}

std::uint16_t bid_counter(const std::uint8_t (&header)[BIDRECSIZE])
{
    return std::uint16_t(header[COUNTEROFF] | header[COUNTEROFF + 1] << 8);
}

void set_bid_counter(std::uint8_t (&header)[BIDRECSIZE], std::uint16_t counter)
{
    header[COUNTEROFF] = std::uint8_t(counter);
    header[COUNTEROFF + 1] = std::uint8_t(counter >> 8);
}

int bid_check(const std::uint8_t (&in)[BIDRECSIZE])
{
    int bad = 0;
    if (!field_ok(in + BIDOFF, BIDLEN, 1, 33, 128)) bad |= 1;
    if (!field_ok(in + FILEOFF, BIDFILELEN, 3, 33, 127)) bad |= 2;
    return bad;
}

int bid_copyupper(char* out, const char* text, int max)
{
    int n = 0;
    for (; text && text[n] && n < max; ++n) out[n] = upper(text[n]);
    out[n] = 0;
    return text && text[n] ? 1 : 0;
}

} // namespace vm
