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
    void insert_node(unsigned r);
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

// The walk down a tree is a chain of dependent loads with one unpredictable
// left/right decision per level. To shorten the chain, the first eight bytes
// of both children are fetched while the current node is still being
// compared, and the decision is a select; bytes are compared eight at a time,
// ordered by the byte-swapped words. The window has slack behind the mirror
// (and a free root area), so the loads never leave the tables.
inline std::uint64_t load8(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;                       // first byte lowest
}

void encoder::insert_node(unsigned r)
{
    const std::uint8_t* key = &_text[r];
    const std::uint8_t* text = _text;
    unsigned p = ENC_N + 1 + key[0];
    unsigned ml = 0, mp = _match_pos;
    _rson[r] = _lson[r] = NIL;
    unsigned next = _rson[p];
    if (next == NIL) {
        _rson[p] = std::uint16_t(r);
        _dad[r] = std::uint16_t(p);
        _match_len = 0;
        return;
    }
    const std::uint64_t a1 = load8(key + 1);
    std::uint64_t b1 = load8(text + next + 1);
    for (;;) {
        p = next;
        const unsigned rs = _rson[p], ls = _lson[p];
        const std::uint64_t brs = load8(text + rs + 1), bls = load8(text + ls + 1);
        unsigned i, right;
        std::uint64_t x = a1 ^ b1;
        if (x != 0) {
            i = 1 + (unsigned(std::countr_zero(x)) >> 3);
            right = __builtin_bswap64(a1) > __builtin_bswap64(b1);
        } else {
            i = 9;
            std::uint64_t a, b;
            for (;;) {
                a = load8(key + i);
                b = load8(text + p + i);
                x = a ^ b;
                if (x != 0) {
                    i += unsigned(std::countr_zero(x)) >> 3;
                    break;
                }
                i += 8;
                if (i >= F)
                    break;
            }
            right = i >= F || __builtin_bswap64(a) > __builtin_bswap64(b);
        }
        if (i > F)
            i = F;                  // equal over the whole look-ahead
        // Longer than the best so far, or as long and nearer: take it. A
        // select, not branches: which case applies is pure chance.
        unsigned dist = ((r - p) & ENC_MASK) - 1;
        bool take = (i > THRESHOLD) & ((i > ml) | ((i == ml) & (dist < mp)));
        mp = take ? dist : mp;
        ml = take ? i : ml;
        if (i >= F)
            break;
        next = right ? rs : ls;
        b1 = right ? brs : bls;
        if (next == NIL) {
            (right ? _rson : _lson)[p] = std::uint16_t(r);
            _dad[r] = std::uint16_t(p);
            _match_len = ml;
            _match_pos = mp;
            return;
        }
    }
    _match_len = ml;
    _match_pos = mp;
    // Full-length match: r takes p's place in the tree.
    _dad[r] = _dad[p];
    _lson[r] = _lson[p];
    _rson[r] = _rson[p];
    _dad[_lson[p]] = std::uint16_t(r);
    _dad[_rson[p]] = std::uint16_t(r);
    if (_rson[_dad[p]] == p)
        _rson[_dad[p]] = std::uint16_t(r);
    else
        _lson[_dad[p]] = std::uint16_t(r);
    _dad[p] = NIL;
}

void encoder::delete_node(unsigned p)
{
    if (_dad[p] == NIL)
        return;
    unsigned q;
    if (_rson[p] == NIL) {
        q = _lson[p];
    } else if (_lson[p] == NIL) {
        q = _rson[p];
    } else {
        // Two children: the predecessor (rightmost of the left subtree) moves up.
        q = _lson[p];
        if (_rson[q] != NIL) {
            do
                q = _rson[q];
            while (_rson[q] != NIL);
            _rson[_dad[q]] = _lson[q];
            _dad[_lson[q]] = _dad[q];
            _lson[q] = _lson[p];
            _dad[_lson[p]] = std::uint16_t(q);
        }
        _rson[q] = _rson[p];
        _dad[_rson[p]] = std::uint16_t(q);
    }
    _dad[q] = _dad[p];
    if (_rson[_dad[p]] == p)
        _rson[_dad[p]] = std::uint16_t(q);
    else
        _lson[_dad[p]] = std::uint16_t(q);
    _dad[p] = NIL;
}

void encoder::put_bits(unsigned n, std::uint32_t bits)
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
    std::uint32_t code = 0;
    unsigned depth = 0;
    unsigned k = _huff.prnt[c + T];
    do {
        if (depth < 32)
            code |= std::uint32_t(k & 1) << depth;
        depth++;
        k = _huff.prnt[k];
    } while (k != R);
    if (depth > 32)
        _overflow = true;
    else
        put_bits(depth, code);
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
    // Blanks before the coding start; everything else (look-ahead behind a
    // short input, mirror, slack) zero, so short inputs code reproducibly.
    std::memset(_text, 0, TEXT_SIZE);
    std::memset(_text, ' ', ENC_START);

    unsigned s = 0, r = ENC_START, len = 0;
    int c;
    while (len < F && (c = in.get()) >= 0)
        _text[r + len++] = std::uint8_t(c);
    for (unsigned i = 1; i <= F; i++)
        insert_node(r - i);
    insert_node(r);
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
        unsigned last = _match_len, i = 0;
        for (; i < last && (c = in.get()) >= 0; i++) {
            delete_node(s);
            _text[s] = std::uint8_t(c);
            if (s < F - 1)
                _text[s + ENC_N] = std::uint8_t(c);
            s = (s + 1) & ENC_MASK;
            r = (r + 1) & ENC_MASK;
            insert_node(r);
        }
        for (; i < last; i++) {
            delete_node(s);
            s = (s + 1) & ENC_MASK;
            r = (r + 1) & ENC_MASK;
            if (--len)
                insert_node(r);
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
