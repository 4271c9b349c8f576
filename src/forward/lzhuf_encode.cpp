// lzhuf_encode.cpp — the compressing direction: longest-match search in
// binary trees over the 2048-byte window, then Huffman and position codes.
//
// One tree per first byte (roots ENC_N + 1 + byte in rson); a node is a window
// position, ordered by the F bytes that start there. Inserting a position
// finds its longest match on the way down; a node with a full-length match is
// replaced by the new position, so the nearest occurrence wins.
#include <bit>

#include "forward/lzhuf.h"
#include "forward/lzhuf_private.h"

namespace vm::lzh {

namespace {

class encoder {
public:
    encoder(const lzh_tables& t, byte_sink& out)
        : _text(t.text), _lson(t.lson), _rson(t.rson), _dad(t.dad),
          _huff{t.freq, t.prnt, t.son}, _out(out) {}

    void run(byte_source& in);
    bool overflow() const { return _overflow; }

private:
    template <bool Match> void insert_node(unsigned r);
    void delete_node(unsigned p);
    void put_char(unsigned c);
    void put_position(unsigned pos);
    void put_bits(unsigned n, std::uint32_t bits);
    void finish();

    std::uint8_t* _text;
    std::uint16_t* _lson;
    std::uint16_t* _rson;
    std::uint16_t* _dad;
    huff_tree _huff;
    byte_sink& _out;
    unsigned _match_pos = 0;      // distance - 1 of the longest match found
    unsigned _match_len = 0;
    std::uint64_t _acc = 0;       // pending bits, the newest at the low end
    unsigned _nacc = 0;           // how many of them count (< 32 between calls)
    bool _overflow = false;       // a code longer than 32 bits (cannot happen)
};

// Eight bytes as a number that orders like the bytes (the first most
// significant). The window has slack behind the mirror (and the NIL slot
// behind the nodes), so these loads never leave the table.
inline std::uint64_t order8(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    return v;
}

// Key and node agree on bytes 0..8: the rest of the comparison. Returns the
// length of the common prefix (F when equal throughout) and in bit 8 whether
// the key sorts behind the node.
inline unsigned compare_rest(const std::uint8_t* key, const std::uint8_t* node)
{
    for (unsigned i = 9; i < F; i += 8) {
        const std::uint64_t a = order8(key + i), b = order8(node + i);
        if (a != b) {
            i += unsigned(__builtin_clzll(a ^ b)) >> 3;
            if (i >= F)
                break;
            return i | unsigned(a > b) << 8;
        }
    }
    return F;
}

// When right: the node and word of the right child and the grandchildren on
// the right side replace those on the left. Four conditional moves on one
// test; compilers turn these selects into branches, which here would be
// mispredicted every other level.
inline void step_right(bool right, unsigned& k, unsigned k1, std::uint64_t& w, std::uint64_t w1,
                       unsigned& g0, unsigned g10, unsigned& g1, unsigned g11)
{
#if defined(__x86_64__)
    asm("test %[c], %[c]\n\t"
        "cmovne %[k1], %[k]\n\t"
        "cmovne %[w1], %[w]\n\t"
        "cmovne %[g10], %[g0]\n\t"
        "cmovne %[g11], %[g1]"
        : [k] "+r"(k), [w] "+r"(w), [g0] "+r"(g0), [g1] "+r"(g1)
        : [c] "r"(unsigned(right)), [k1] "r"(k1), [w1] "r"(w1), [g10] "r"(g10), [g11] "r"(g11)
        : "cc");
#else
    const unsigned m = 0u - unsigned(right);
    k ^= (k ^ k1) & m;
    w ^= (w ^ w1) & (0 - std::uint64_t(right));
    g0 ^= (g0 ^ g10) & m;
    g1 ^= (g1 ^ g11) & m;
#endif
}

// right ? b : a, as a conditional move where the choice is pure chance.
template <class V>
inline V pick(bool right, V a, V b)
{
#if defined(__x86_64__)
    asm("test %[c], %[c]\n\tcmovne %[b], %[a]" : [a] "+r"(a) : [b] "r"(b), [c] "r"(unsigned(right)) : "cc");
    return a;
#else
    return right ? b : a;
#endif
}

// The walk down a tree is a chain of dependent loads with a left/right
// decision per level that is pure chance, so it must not be a branch. The
// walk therefore looks two levels ahead: while a node is compared, the first
// words of both its children and the indices of all four grandchildren are
// already on their way, and the side taken selects among them with a mask.
// Only a first word that matches in full (long matches, mostly in text)
// branches into the longer comparison.
//
// Match: whether the caller codes at this position. Elsewhere only the tree
// is kept (with the same shape: it never depends on the match found).
template <bool Match>
void encoder::insert_node(unsigned r)
{
    const std::uint8_t* key = &_text[r];
    const std::uint8_t* text = _text;
    std::uint16_t* const lson = _lson;
    std::uint16_t* const rson = _rson;
    rson[r] = lson[r] = NIL;
    unsigned p = ENC_N + 1 + key[0];
    unsigned cur = rson[p];
    if (cur == NIL) {
        rson[p] = std::uint16_t(r);
        _dad[r] = std::uint16_t(p);
        if (Match)
            _match_len = 0;
        return;
    }
    const std::uint64_t ka = order8(key + 1);
    // The best match as length << 11 | (2047 - position), so that longer
    // and then nearer is greater; it starts below every match longer than
    // THRESHOLD (the low part of a real one is never 0).
    static_assert(ENC_N == 1 << 11);
    unsigned best = (THRESHOLD + 1) << 11;
    // The node being compared, its first word, its children and theirs.
    std::uint64_t wc = order8(text + cur + 1);
    unsigned k0 = lson[cur], k1 = rson[cur];
    std::uint64_t w0 = order8(text + k0 + 1), w1 = order8(text + k1 + 1);
    bool right;
    for (;;) {
        const unsigned g00 = lson[k0], g01 = rson[k0], g10 = lson[k1], g11 = rson[k1];
        const std::uint64_t x = ka ^ wc;
        unsigned i;
        if (x != 0) [[likely]] {
            i = 1 + (unsigned(__builtin_clzll(x)) >> 3);
            right = ka > wc;
        } else {
            const unsigned res = compare_rest(text + r, text + cur);
            i = res & 0xFF;
            if (i >= F)
                break;
            right = res >> 8;
        }
        if (Match) {
            // Longer than the best so far, or as long and nearer: one
            // comparison of length and nearness packed into a number.
            const unsigned cand = i << 11 | ((cur - r) & ENC_MASK);
            best = cand > best ? cand : best;
        }
        std::uint64_t wn = w0;
        unsigned next = k0, n0 = g00, n1 = g01;
        step_right(right, next, k1, wn, w1, n0, g10, n1, g11);
        if (next == NIL) {
            pick(right, lson, rson)[cur] = std::uint16_t(r);
            _dad[r] = std::uint16_t(cur);
            if (Match) {
                if (best > (THRESHOLD + 1) << 11) {
                    _match_len = best >> 11;
                    _match_pos = ENC_N - 1 - (best & ENC_MASK);
                } else {
                    _match_len = 0;
                }
            }
            return;
        }
        cur = next;
        wc = wn;
        k0 = n0;
        k1 = n1;
        w0 = order8(text + k0 + 1);
        w1 = order8(text + k1 + 1);
    }
    // Equal over the whole look-ahead: nothing nearer can follow, and r takes
    // the node's place in the tree.
    p = cur;
    if (Match) {
        _match_len = F;
        _match_pos = ((r - p) & ENC_MASK) - 1;
    }
    _dad[r] = _dad[p];
    lson[r] = lson[p];
    rson[r] = rson[p];
    _dad[lson[p]] = std::uint16_t(r);
    _dad[rson[p]] = std::uint16_t(r);
    if (rson[_dad[p]] == p)
        rson[_dad[p]] = std::uint16_t(r);
    else
        lson[_dad[p]] = std::uint16_t(r);
    _dad[p] = NIL;
}

// Which case applies (no child, one, two; the parent's left or right) is
// the data's choice, so the cases are merged where a select can do it.
void encoder::delete_node(unsigned p)
{
    std::uint16_t* const lson = _lson;
    std::uint16_t* const rson = _rson;
    std::uint16_t* const dad = _dad;
    const unsigned d = dad[p];
    if (d == NIL)
        return;
    const unsigned l = lson[p], r = rson[p];
    unsigned q;
    static_assert(NIL == ENC_N && (ENC_N & (ENC_N - 1)) == 0, "NIL is the only index with its bit");
    if (((l | r) & NIL) == 0) {
        // Two children: the predecessor (rightmost of the left subtree) moves up.
        q = l;
        if (rson[q] != NIL) {
            do
                q = rson[q];
            while (rson[q] != NIL);
            rson[dad[q]] = lson[q];
            dad[lson[q]] = dad[q];
            lson[q] = std::uint16_t(l);
            dad[l] = std::uint16_t(q);
        }
        rson[q] = std::uint16_t(r);
        dad[r] = std::uint16_t(q);
    } else {
        q = l ^ r ^ NIL;            // the one child, or NIL
    }
    dad[q] = std::uint16_t(d);
    std::uint16_t* const slot = pick(rson[d] == p, &lson[d], &rson[d]);
    *slot = std::uint16_t(q);
    dad[p] = NIL;
}

inline void encoder::put_bits(unsigned n, std::uint32_t bits)
{
    _acc = (_acc << n) | bits;
    _nacc += n;
    if (_nacc >= 32) {
        _nacc -= 32;
        if (_out.room() < 4)
            _out.flush();
        std::uint32_t w = std::uint32_t(_acc >> _nacc);
        _out.p[0] = std::uint8_t(w >> 24);
        _out.p[1] = std::uint8_t(w >> 16);
        _out.p[2] = std::uint8_t(w >> 8);
        _out.p[3] = std::uint8_t(w);
        _out.p += 4;
        if (_out.p == _out.end)
            _out.flush();
    }
}

// The code of a symbol is its path from the root: one bit per node, 1 for
// the upper of two brothers. Collected leaf first, so the root's bit ends up
// highest.
void encoder::put_char(unsigned c)
{
    const std::uint16_t* const prnt = _huff.prnt;
    std::uint64_t code = 0;
    unsigned depth = 0;
    unsigned k = prnt[c + T];
    do {
        code |= std::uint64_t(k & 1) << (depth & 63);
        depth++;
        k = prnt[k];
    } while (k != R);
    if (depth > 32)
        _overflow = true;
    else
        put_bits(depth, std::uint32_t(code));
    _huff.update(c);
}

void encoder::put_position(unsigned pos)
{
    unsigned hi = pos >> 6;
    unsigned len = POS.p_len[hi];
    put_bits(len + 6, (std::uint32_t(POS.p_code[hi]) >> (8 - len)) << 6 | (pos & 0x3F));
}

void encoder::finish()
{
    while (_nacc >= 8) {
        _nacc -= 8;
        _out.put(std::uint8_t(_acc >> _nacc));
    }
    if (_nacc)
        _out.put(std::uint8_t(_acc << (8 - _nacc)));
    _nacc = 0;
}

void encoder::run(byte_source& in)
{
    _huff.start();
    for (unsigned i = ENC_N + 1; i <= ENC_N + 256; i++)
        _rson[i] = NIL;
    for (unsigned i = 0; i < ENC_N; i++)
        _dad[i] = NIL;
    _lson[NIL] = _rson[NIL] = NIL;   // the walk looks at the children of NIL
    // Blanks before the coding start; everything else (look-ahead behind a
    // short input, mirror, slack) zero, so short inputs code reproducibly.
    std::memset(_text, ' ', ENC_START);
    std::memset(_text + ENC_START, 0, TEXT_SIZE - ENC_START);

    unsigned s = 0, r = ENC_START, len = 0;
    int c;
    while (len < F && (c = in.get()) >= 0)
        _text[r + len++] = std::uint8_t(c);
    for (unsigned i = 1; i <= F; i++)
        insert_node<false>(r - i);
    insert_node<true>(r);
    while (len > 0) {
        if (_match_len > len)
            _match_len = len;
        if (_match_len <= THRESHOLD) {
            _match_len = 1;
            put_char(_text[r]);
        } else {
            put_char(255 - THRESHOLD + _match_len);
            put_position(_match_pos);
        }
        // Only the position after the match is coded: the others just enter
        // the tree (the last one peeled off, so no branch decides per byte).
        const unsigned last = _match_len;
        unsigned i = 0;
        bool more = true;
        auto take = [&](int b) {
            delete_node(s);
            _text[s] = std::uint8_t(b);
            if (s < F - 1)
                _text[s + ENC_N] = std::uint8_t(b);
            s = (s + 1) & ENC_MASK;
            r = (r + 1) & ENC_MASK;
        };
        for (; i + 1 < last && (more = (c = in.get()) >= 0); i++) {
            take(c);
            insert_node<false>(r);
        }
        if (more && (c = in.get()) >= 0) {
            take(c);
            insert_node<true>(r);
            i++;
        }
        for (; i < last; i++) {
            delete_node(s);
            s = (s + 1) & ENC_MASK;
            r = (r + 1) & ENC_MASK;
            if (--len) {
                if (i + 1 < last)
                    insert_node<false>(r);
                else
                    insert_node<true>(r);
            }
        }
    }
    finish();
}

} // namespace

int encode(const lzh_tables& t, byte_source& in, byte_sink& out, std::uint32_t length)
{
    for (int i = 0; i < 4; i++)
        out.put(std::uint8_t(length >> (8 * i)));
    encoder e(t, out);
    e.run(in);
    out.flush();
    if (in.error)
        return int(lzh_error::read_source);
    if (out.error)
        return int(lzh_error::write_target);
    if (e.overflow())
        return int(lzh_error::corrupt);
    return 0;
}

} // namespace vm::lzh
