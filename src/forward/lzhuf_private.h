// lzhuf_private.h — what the parts of the LZHUF coder share: its parameters,
// the tables, the buffered byte source and sink, and the adaptive Huffman tree
// (inline, as the encoder and decoder call it for every symbol).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "forward/crc.h"

namespace vm {

// The working tables of one coder, allocated by lzhuf::prepare().
struct lzh_tables {
    std::uint8_t* text;    // "hu1" TEXT_SIZE
    std::uint16_t* lson;   // "hu2" ENC_N + 1
    std::uint16_t* rson;   // "hu3" ENC_N + 257 (256 tree roots behind the nodes)
    std::uint16_t* dad;    // "hu4" ENC_N + 1
    std::uint16_t* freq;   // "hu5" T + 1 (the last is a 0xFFFF sentinel)
    std::uint16_t* prnt;   // "hu6" T + N_CHAR (leaves are T + symbol)
    std::uint16_t* son;    // "hu7" T
    std::uint8_t* iobuf;   // "hu8" 2 * iochunk(): source, then sink
};

namespace lzh {

constexpr unsigned F = 60;                         // look-ahead, longest match
constexpr unsigned THRESHOLD = 2;                  // matches up to this are characters
constexpr unsigned N_CHAR = 256 - THRESHOLD + F;   // 314 symbols
constexpr unsigned T = N_CHAR * 2 - 1;             // 627 tree nodes
constexpr unsigned R = T - 1;                      // root
constexpr unsigned MAX_FREQ = 0x8000;              // rebuild when the root gets here

constexpr unsigned ENC_N = 2048;                   // encoder window
constexpr unsigned ENC_MASK = ENC_N - 1;
constexpr unsigned ENC_START = ENC_N - F;          // 1988
constexpr unsigned NIL = ENC_N;                    // no node

constexpr unsigned DEC_N = 4096;                   // decoder window
constexpr unsigned DEC_MASK = DEC_N - 1;
constexpr unsigned DEC_START = DEC_N - F;          // 4036

// The text window serves both directions (4096 + F - 1). The encoder's part
// is 2048 + F - 1 bytes (window and mirror of its first F - 1 bytes); the rest
// is slack for its 8-byte match comparisons.
constexpr unsigned TEXT_SIZE = DEC_N + F - 1;      // 4155

// Bytes moved per read or write and direction. Inside the scheduler the coder
// yields after every chunk. Outside it the chunks are large: on ext4 every
// write call also updates the inode, which for 4 KB pieces costs about as
// much as the copying.
constexpr unsigned IOCHUNK_TASK = 256;
constexpr unsigned IOCHUNK_STANDALONE = 65536;
constexpr unsigned iochunk(bool standalone) { return standalone ? IOCHUNK_STANDALONE : IOCHUNK_TASK; }

// ---- position codes ------------------------------------------------------
// Upper 6 bits of a position: code lengths 3 (1), 4 (3), 5 (8), 6 (12),
// 7 (24) and 8 (16 codes), canonical codes in rising order.
struct pos_tables {
    std::uint8_t p_len[64];
    std::uint8_t p_code[64];   // left-aligned in 8 bits
    std::uint8_t d_code[256];  // by the next 8 bits: upper 6 bits
    std::uint8_t d_len[256];   // and their code length
};

constexpr pos_tables make_pos_tables()
{
    pos_tables t{};
    constexpr std::uint8_t counts[9] = {0, 0, 0, 1, 3, 8, 12, 24, 16};
    unsigned i = 0, code = 0;
    for (unsigned len = 3; len <= 8; len++) {
        for (unsigned n = 0; n < counts[len]; n++, i++) {
            t.p_len[i] = std::uint8_t(len);
            t.p_code[i] = std::uint8_t(code);
            for (unsigned b = code; b < code + (256u >> len); b++) {
                t.d_code[b] = std::uint8_t(i);
                t.d_len[b] = std::uint8_t(len);
            }
            code += 256u >> len;
        }
    }
    return t;
}

inline constexpr pos_tables POS = make_pos_tables();
static_assert(POS.p_code[1] == 0x20 && POS.p_code[12] == 0x90 && POS.p_code[63] == 0xFF);

// ---- buffered byte source and sink -----------------------------------------
// The hot loops touch only the pointers; the callbacks run once per chunk.
// Inside the scheduler chunks are 256 bytes and each one ends with a yield.
struct byte_source {
    const std::uint8_t* p = nullptr;
    const std::uint8_t* end = nullptr;
    std::uint8_t* buf = nullptr;
    unsigned chunk = 0;
    bool yields = false;
    bool error = false;
    // Fills up to n bytes; returns the count, 0 at the end, -1 on error.
    long (*fill)(void* src, std::uint8_t* buf, unsigned n) = nullptr;
    void* src = nullptr;

    bool refill();                              // false at the end or on error
    int get() { return p != end || refill() ? *p++ : -1; }
};

struct byte_sink {
    std::uint8_t* buf = nullptr;
    std::uint8_t* p = nullptr;
    std::uint8_t* end = nullptr;                // flush when p reaches it
    bool yields = false;
    bool error = false;
    crc16* crc = nullptr;
    int (*write)(void* dst, const std::uint8_t* buf, unsigned n) = nullptr;  // 0 / -1
    void* dst = nullptr;

    void init(std::uint8_t* b, unsigned chunk) { buf = p = b; end = b + chunk; }
    void flush();
    void put(std::uint8_t c) { *p++ = c; if (p == end) flush(); }
    unsigned room() const { return unsigned(end - p); }
};

// ---- adaptive Huffman tree ---------------------------------------------
// Nodes are kept in order of rising frequency; son[n] >= T marks a leaf
// (symbol son[n] - T), otherwise son[n] and son[n] + 1 are its children.
struct huff_tree {
    std::uint16_t* freq;
    std::uint16_t* prnt;
    std::uint16_t* son;
    // For a decoder's table of the tree's top levels: it reads son[] of the
    // nodes from top_min up, and goes stale when one of those nodes moves.
    // The nodes near the root carry the largest counts, so they are the
    // highest positions, and they rarely move.
    unsigned top_min = T;
    bool top_stale = false;

    void start();
    void rebuild();

    // The last node whose frequency is below k, given that node from - 1 is.
    // Frequencies rise with the index (freq[T] is a 0xFFFF sentinel). The
    // run of equal frequencies to cross is mostly under 16 nodes long but
    // of unpredictable length, so sixteen are tested at once rather than one
    // by one (one branch per block instead of one mispredicted exit).
    unsigned last_below(unsigned from, unsigned k) const
    {
        unsigned j = from;
#if defined(__SSE2__)
        const __m128i kv = _mm_set1_epi16(static_cast<short>(k));
        const __m128i zero = _mm_setzero_si128();
        for (; j + 16 <= T + 1; j += 16) {
            // freq >= k exactly where k - freq saturates to zero.
            const __m128i f0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(freq + j));
            const __m128i f1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(freq + j + 8));
            const __m128i ge0 = _mm_cmpeq_epi16(_mm_subs_epu16(kv, f0), zero);
            const __m128i ge1 = _mm_cmpeq_epi16(_mm_subs_epu16(kv, f1), zero);
            const unsigned m = unsigned(_mm_movemask_epi8(_mm_packs_epi16(ge0, ge1)));
            if (m != 0)
                return j + unsigned(__builtin_ctz(m)) - 1;
        }
#endif
        while (freq[j] < k)
            j++;
        return j - 1;
    }

    // Counts symbol c and restores the order by swapping each raised node
    // behind the last node of its old frequency, from the leaf up to the root.
    [[gnu::always_inline]] void update(unsigned c)
    {
        if (freq[R] == MAX_FREQ)
            rebuild();
        unsigned n = prnt[c + T];
        do {
            unsigned k = ++freq[n];
            unsigned l = n;
            if (k > freq[n + 1]) {
                // Most runs to cross are one or two nodes long: test the
                // second by itself before the block scan.
                l = n + 1;
                if (k > freq[n + 2])
                    l = last_below(n + 3, k);
                freq[n] = std::uint16_t(k - 1);
                freq[l] = std::uint16_t(k);
                // Moving a leaf changes its one parent entry, moving an inner
                // node those of both its sons; for a leaf the second store
                // repeats the first, so no branch on the kind of node.
                unsigned i = son[n];
                unsigned j = son[l];
                prnt[i] = std::uint16_t(l);
                prnt[i + (i < T)] = std::uint16_t(l);
                prnt[j] = std::uint16_t(n);
                prnt[j + (j < T)] = std::uint16_t(n);
                son[l] = std::uint16_t(i);
                son[n] = std::uint16_t(j);
                top_stale |= l >= top_min;    // n < l, so this covers both
            }
            n = prnt[l];
        } while (n != 0);
    }
};

// Core directions over prepared tables. Return lzh_error values as int
// (0 success); the caller maps them.
int encode(const lzh_tables& t, byte_source& in, byte_sink& out, std::uint32_t length);
int decode(const lzh_tables& t, byte_source& in, byte_sink& out);

} // namespace lzh
} // namespace vm
