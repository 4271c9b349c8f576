// lzhuf_decode.cpp — the decompressing direction over the 4096-byte window.
//
// The input comes from radio partners, so it is checked as it is consumed:
// the code must not end before the stored length is produced (no invented
// zero bits), and no match may run past that length. Window indices are
// masked and tree walks stay inside the tree, so no input reaches outside the
// tables. Bytes behind the end of the code (the zero padding, anything else)
// are ignored.
#include <bit>

#include "forward/lzhuf.h"
#include "forward/lzhuf_private.h"

namespace vm::lzh {

namespace {

// Most significant bit first from a 64-bit register; `bits` counts the valid
// ones and goes negative when more were consumed than the input holds.
struct bit_reader {
    byte_source& in;
    std::uint64_t reg = 0;
    int bits = 0;

    // With 8 bytes at hand (nearly always) one load tops the register up to
    // 56..63 bits without a branch: bytes already partly in the register
    // are ORed in again, unchanged. Near the end of a chunk, byte by byte.
    void refill()
    {
        if (in.end - in.p >= 8) {
            std::uint64_t v;
            std::memcpy(&v, in.p, 8);
            if constexpr (std::endian::native == std::endian::little)
                v = __builtin_bswap64(v);
            reg |= v >> bits;
            in.p += (63 - bits) >> 3;
            bits |= 56;
            return;
        }
        while (bits <= 56) {
            int c = in.get();
            if (c < 0)
                return;
            reg |= std::uint64_t(c) << (56 - bits);
            bits += 8;
        }
    }
};

// The first TOP_BITS levels of the tree as a table: for every value of the
// next TOP_BITS code bits, what the walk from the root reaches (a leaf, or
// the pair of sons below a node at that depth) and how many bits it took.
// One look-up instead of a chain of dependent loads, rebuilt only when the
// update moved a node it was made from.
constexpr unsigned TOP_BITS = 4;

struct top_table {
    std::uint16_t entry[1u << TOP_BITS];   // walk state | bits taken << 10

    static_assert(T + N_CHAR <= 1u << 10);

    void build(huff_tree& huff)
    {
        huff.top_min = T;
        fill(huff, huff.son[R], 0, 0);
        huff.top_stale = false;
    }

    // c: the walk's state after `depth` bits of value v (son[] index of a
    // pair of brothers, or T + symbol at a leaf).
    void fill(huff_tree& huff, unsigned c, unsigned depth, unsigned v)
    {
        if (c >= T || depth == TOP_BITS) {
            const unsigned span = 1u << (TOP_BITS - depth);
            for (unsigned i = 0; i < span; i++)
                entry[v * span + i] = std::uint16_t(c | depth << 10);
            return;
        }
        if (c < huff.top_min)
            huff.top_min = c;
        fill(huff, huff.son[c], depth + 1, v << 1);
        fill(huff, huff.son[c + 1], depth + 1, v << 1 | 1);
    }
};

} // namespace

int decode(const lzh_tables& t, byte_source& in, byte_sink& out)
{
    std::uint32_t length = 0;
    for (int i = 0; i < 4; i++) {
        int c = in.get();
        if (c < 0)
            return int(in.error ? lzh_error::read_source : lzh_error::bad_length);
        length |= std::uint32_t(c) << (8 * i);
    }
    if (length == 0 || length > LZH_MAXLENGTH)
        return int(lzh_error::bad_length);

    huff_tree huff{t.freq, t.prnt, t.son};
    huff.start();
    std::uint8_t* text = t.text;
    std::memset(text, ' ', DEC_START);
    std::memset(text + DEC_START, 0, TEXT_SIZE - DEC_START);
    const std::uint16_t* son = t.son;

    top_table top;
    bit_reader br{in};
    br.refill();
    unsigned r = DEC_START;
    std::uint32_t count = 0;
    while (count < length && !out.error) {
        // The top levels from the table, then one bit per level. The tree is
        // at most ~25 levels deep (frequencies stay below 0x8000), well
        // inside the 56 bits a refill brings; at the end of the input a
        // shortfall shows as a negative count below.
        br.refill();
        if (huff.top_stale)
            top.build(huff);
        std::uint64_t reg = br.reg;
        const unsigned e = top.entry[reg >> (64 - TOP_BITS)];
        unsigned c = e & 0x3FF;
        int depth = int(e >> 10);
        reg <<= depth;
        while (c < T) {
            c = son[c + unsigned(reg >> 63)];
            reg <<= 1;
            depth++;
        }
        br.reg = reg;
        br.bits -= depth;
        if (br.bits < 0)
            return int(in.error ? lzh_error::read_source : lzh_error::truncated);
        c -= T;
        huff.update(c);

        if (c < 256) {
            out.put(std::uint8_t(c));
            text[r] = std::uint8_t(c);
            r = (r + 1) & DEC_MASK;
            count++;
            continue;
        }

        if (br.bits < 32)
            br.refill();
        unsigned top = unsigned(br.reg >> 56);
        unsigned n = POS.d_len[top] + 6u;
        unsigned pos = unsigned(POS.d_code[top]) << 6 | (unsigned(br.reg >> (64 - n)) & 0x3F);
        br.reg <<= n;
        br.bits -= int(n);
        if (br.bits < 0)
            return int(in.error ? lzh_error::read_source : lzh_error::truncated);
        unsigned from = (r - pos - 1) & DEC_MASK;
        unsigned mlen = c - (255 - THRESHOLD);
        if (mlen > length - count)
            return int(lzh_error::corrupt);
        if (out.room() > mlen && from + mlen <= DEC_N && r + mlen <= DEC_N &&
            (from + mlen <= r || r + mlen <= from)) {
            // Common case: no wrap, no overlap, room in the output chunk.
            std::memcpy(out.p, &text[from], mlen);
            std::memcpy(&text[r], &text[from], mlen);
            out.p += mlen;
            r = (r + mlen) & DEC_MASK;
        } else {
            for (unsigned k = 0; k < mlen; k++) {
                std::uint8_t b = text[(from + k) & DEC_MASK];
                out.put(b);
                text[r] = b;
                r = (r + 1) & DEC_MASK;
            }
        }
        count += mlen;
    }
    out.flush();
    return out.error ? int(lzh_error::write_target) : 0;
}

} // namespace vm::lzh
