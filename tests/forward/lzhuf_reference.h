// lzhuf_reference.h — a deliberately plain LZHUF coder, written apart from
// src/forward so the tests and the benchmark have something independent to
// hold the real one against: one bit at a time through the tree, one byte at
// a time through stdio, byte-by-byte match comparison. The decoder finds a
// position's upper 6 bits in the classic d_code/d_len tables, built at
// compile time from the encoder's p_code/p_len. The window size is a
// parameter so the tests can also produce a stream with 4096-byte distances. It trusts its input (reads zero bits past
// the end, as the classic decoder does): test use only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace lzhref {

// Packs bytes as LZSS matches whose literals and lengths go through an adaptive Huffman tree, and
// unpacks them again. The encoder finds the longest earlier match with binary search trees over a
// ring buffer, then sends either a literal or a length code followed by a distance. Both sides
// start from the same tree and the same blank-filled window and call huff::update() after each
// symbol, so the tree never has to be sent; one differing step would garble everything after it. A
// stream is a 4-byte length, low byte first, followed by the code bits, high bit first. compress()
// and decompress() wrap this for byte vectors.
constexpr int F = 60;
// Matches of 2 bytes or fewer are sent as literals, so the shortest coded match is 3.
constexpr int THRESHOLD = 2;
// 314 symbols: 0 to 255 are literals, 256 to 313 stand for match lengths 3 to 60.
constexpr int N_CHAR = 256 - THRESHOLD + F;
// A binary tree with 314 leaves has 313 inner nodes, 627 in all; the root is the last one.
constexpr int T = N_CHAR * 2 - 1;
constexpr int R = T - 1;
// When the root count reaches this, reconst() halves the counts, which also keeps them below the
// 0xFFFF sentinel in freq[T].
constexpr unsigned MAX_FREQ = 0x8000;

// Code length in bits for each upper 6-bit distance value; near distances get the shorter codes.
inline constexpr unsigned char p_len[64] = {
    3, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6,
    6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
};
// The codes themselves, left-aligned in a byte. Value 1 has length 4 and code 0x20, so its bits
// are 0010.
inline constexpr unsigned char p_code[64] = {
    0x00, 0x20, 0x30, 0x40, 0x50, 0x58, 0x60, 0x68,
    0x70, 0x78, 0x80, 0x88, 0x90, 0x94, 0x98, 0x9C,
    0xA0, 0xA4, 0xA8, 0xAC, 0xB0, 0xB4, 0xB8, 0xBC,
    0xC0, 0xC2, 0xC4, 0xC6, 0xC8, 0xCA, 0xCC, 0xCE,
    0xD0, 0xD2, 0xD4, 0xD6, 0xD8, 0xDA, 0xDC, 0xDE,
    0xE0, 0xE2, 0xE4, 0xE6, 0xE8, 0xEA, 0xEC, 0xEE,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7,
    0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

// Decoding tables of the upper 6 bits, indexed by the next 8 code bits:
// the value they start with and that value's code length.
struct position_tables {
    unsigned char code[256];
    unsigned char len[256];
};

// Each code owns all bytes that begin with it: value 1, 4 bits long, fills the 16 entries 0x20 to
// 0x2F. The ranges of the 64 codes add up to exactly 256, so no entry stays unset.
constexpr position_tables make_position_tables()
{
    position_tables t{};
    for (int hi = 0; hi < 64; hi++)
        for (int k = 0; k < (1 << (8 - p_len[hi])); k++) {
            t.code[p_code[hi] + k] = (unsigned char)hi;
            t.len[p_code[hi] + k] = p_len[hi];
        }
    return t;
}

inline constexpr position_tables d_tables = make_position_tables();

// Nodes are kept in order of rising frequency, with siblings side by side at an even and the
// following odd index. A son value of T or more marks a leaf for symbol son - T, and prnt[T + c]
// gives the node holding symbol c.
struct huff {
    unsigned freq[T + 1];
    int prnt[T + N_CHAR];
    int son[T];

    void start()
    {
        for (int i = 0; i < N_CHAR; i++) {
            freq[i] = 1;
            son[i] = i + T;
            prnt[i + T] = i;
        }
        int i = 0;
        for (int j = N_CHAR; j <= R; j++, i += 2) {
            freq[j] = freq[i] + freq[i + 1];
            son[j] = i;
            prnt[i] = prnt[i + 1] = j;
        }
        // Sentinel above the root: it stops the search in update() without a bounds check.
        freq[T] = 0xFFFF;
        // Parent 0 marks the root and ends the climb in update().
        prnt[R] = 0;
    }

    // Rebuilds the tree from halved leaf counts, in three passes: gather the leaves, pair them
    // into sorted inner nodes, restore the parent links.
    void reconst()
    {
        int j = 0;
        for (int i = 0; i < T; i++)
            if (son[i] >= T) {
                // Rounds up, so a count of 1 stays 1 and no symbol drops to zero. Writing in place
                // works because j never passes i.
                freq[j] = (freq[i] + 1) / 2;
                son[j] = son[i];
                j++;
            }
        for (int i = 0, n = N_CHAR; n < T; i += 2, n++) {
            // The sum goes behind the last node that is not larger. It is at least as large as
            // both its children, so the search stops before reaching them.
            unsigned f = freq[i] + freq[i + 1];
            int k = n - 1;
            while (f < freq[k])
                k--;
            k++;
            for (int m = n; m > k; m--) {
                freq[m] = freq[m - 1];
                son[m] = son[m - 1];
            }
            freq[k] = f;
            son[k] = i;
        }
        for (int i = 0; i < T; i++) {
            int k = son[i];
            prnt[k] = i;
            // An inner node has two children to relink, a leaf only its symbol's entry.
            if (k < T)
                prnt[k + 1] = i;
        }
    }

    // Counts symbol c and climbs to the root, swapping nodes wherever the rising order would
    // break.
    void update(int c)
    {
        if (freq[R] == MAX_FREQ)
            reconst();
        c = prnt[c + T];
        do {
            unsigned k = ++freq[c];
            int l = c + 1;
            if (k > freq[l]) {
                // Finds the last node with a smaller count. With counts 3 3 3 5 and the first
                // raised to 4, the swap partner is the third.
                while (k > freq[++l])
                    ;
                l--;
                freq[c] = freq[l];
                freq[l] = k;
                int i = son[c];
                // The subtrees change places, so their children must point to the new positions;
                // the parents of the two positions stay as they are.
                prnt[i] = l;
                if (i < T)
                    prnt[i + 1] = l;
                int j = son[l];
                son[l] = i;
                prnt[j] = c;
                if (j < T)
                    prnt[j + 1] = c;
                son[c] = j;
                // The counted node now sits at l, so the climb goes on from there.
                c = l;
            }
            c = prnt[c];
        } while (c != 0);
    }
};

// N must be a power of two, since positions wrap with & (N - 1), and at most 4096, since a
// distance has 12 bits.
template <int N>
class encoder {
public:
    // Writes the 4-byte length and the code of all of `in` to `out`.
    void run(FILE* in, FILE* out, std::uint32_t length)
    {
        _out = out;
        for (int i = 0; i < 4; i++)
            std::putc(int(length >> (8 * i) & 0xFF), out);
        _h.start();
        // These 256 extra entries are the tree roots, one for each possible first byte.
        for (int i = N + 1; i <= N + 256; i++)
            rson[i] = NIL;
        for (int i = 0; i < N; i++)
            dad[i] = NIL;
        std::memset(text, 0, sizeof text);
        int s = 0, r = N - F;
        for (int i = 0; i < r; i++)
            text[i] = ' ';
        int len = 0, c;
        for (; len < F && (c = std::getc(in)) != EOF; len++)
            text[r + len] = (unsigned char)c;
        // Enters strings of the blank prefix, so leading blanks in the input can match at once.
        for (int i = 1; i <= F; i++)
            insert(r - i);
        // Must come last: insert() leaves its match in mlen and mpos, and the loop needs the one
        // for r.
        insert(r);
        do {
            // Near the end of input a match can run into stale bytes behind the lookahead.
            if (mlen > len)
                mlen = len;
            if (mlen <= THRESHOLD) {
                mlen = 1;
                put_char(text[r]);
            } else {
                put_char(255 - THRESHOLD + mlen);
                put_position(mpos);
            }
            int last = mlen, i;
            // The length test comes first, so no byte is read and lost once the match is replaced.
            for (i = 0; i < last && (c = std::getc(in)) != EOF; i++) {
                // The old string at s must leave its tree before its bytes change, as its place
                // there depends on them.
                erase(s);
                text[s] = (unsigned char)c;
                // Mirrors the first F - 1 bytes behind the ring, so comparisons can run past its
                // end without wrapping.
                if (s < F - 1)
                    text[s + N] = (unsigned char)c;
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                insert(r);
            }
            // Input has ended: the window still slides for the rest of the match, but the
            // lookahead shrinks.
            while (i++ < last) {
                erase(s);
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                if (--len)
                    insert(r);
            }
        } while (len > 0);
        // Pads the last partial byte with zero bits on the right.
        if (_nbits)
            std::putc(_byte << (8 - _nbits), out);
    }

private:
    static constexpr int NIL = N;

    void put_bit(int b)
    {
        _byte = (_byte << 1 | b) & 0xFF;
        if (++_nbits == 8) {
            std::putc(_byte, _out);
            _nbits = 0;
            _byte = 0;
        }
    }

    // Walks from leaf to root, so the bits are gathered in reverse and sent backwards. A node's
    // bit is the parity of its index, as the right sibling is always odd.
    void put_char(int c)
    {
        int path[T];
        int depth = 0;
        for (int k = _h.prnt[c + T]; k != R; k = _h.prnt[k])
            path[depth++] = k & 1;
        while (depth > 0)
            put_bit(path[--depth]);
        _h.update(c);
    }

    // Position 100 is 1 * 64 + 36: the code 0010 for 1, then 100100 for 36 as plain bits.
    void put_position(int pos)
    {
        int hi = pos >> 6;
        for (int b = 0; b < p_len[hi]; b++)
            put_bit(p_code[hi] >> (7 - b) & 1);
        for (int b = 5; b >= 0; b--)
            put_bit(pos >> b & 1);
    }

    // Enters the string at r into the tree of its first byte and records the longest match met on
    // the way down.
    void insert(int r)
    {
        int cmp = 1;
        unsigned char* key = &text[r];
        int p = N + 1 + key[0];
        rson[r] = lson[r] = NIL;
        mlen = 0;
        for (;;) {
            if (cmp >= 0) {
                if (rson[p] != NIL)
                    p = rson[p];
                else {
                    rson[p] = r;
                    dad[r] = p;
                    return;
                }
            } else {
                if (lson[p] != NIL)
                    p = lson[p];
                else {
                    lson[p] = r;
                    dad[r] = p;
                    return;
                }
            }
            int i;
            for (i = 1; i < F; i++)
                if ((cmp = key[i] - text[p + i]) != 0)
                    break;
            if (i > THRESHOLD) {
                if (i > mlen) {
                    mpos = ((r - p) & (N - 1)) - 1;
                    if ((mlen = i) >= F)
                        break;
                }
                // Among equally long matches the nearer one wins, as its distance code is never
                // longer.
                if (i == mlen) {
                    int d = ((r - p) & (N - 1)) - 1;
                    if (d < mpos)
                        mpos = d;
                }
            }
        }
        // All F bytes are equal, so r takes over the node of p; the newer copy stays in the window
        // longer.
        dad[r] = dad[p];
        lson[r] = lson[p];
        rson[r] = rson[p];
        dad[lson[p]] = r;
        dad[rson[p]] = r;
        if (rson[dad[p]] == p)
            rson[dad[p]] = r;
        else
            lson[dad[p]] = r;
        dad[p] = NIL;
    }

    void erase(int p)
    {
        // Not in a tree, for instance because insert() has already replaced it.
        if (dad[p] == NIL)
            return;
        int q;
        if (rson[p] == NIL)
            q = lson[p];
        else if (lson[p] == NIL)
            q = rson[p];
        else {
            // With two children, the largest node of the left subtree takes the place of p, which
            // preserves the order.
            q = lson[p];
            if (rson[q] != NIL) {
                do
                    q = rson[q];
                while (rson[q] != NIL);
                rson[dad[q]] = lson[q];
                dad[lson[q]] = dad[q];
                lson[q] = lson[p];
                dad[lson[p]] = q;
            }
            rson[q] = rson[p];
            dad[rson[p]] = q;
        }
        dad[q] = dad[p];
        if (rson[dad[p]] == p)
            rson[dad[p]] = q;
        else
            lson[dad[p]] = q;
        dad[p] = NIL;
    }

    huff _h;
    unsigned char text[N + F - 1];
    // Index N is NIL; dad has room for it because links are written through missing children too.
    int lson[N + 1], rson[N + 257], dad[N + 1];
    int mpos = 0, mlen = 0;
    FILE* _out = nullptr;
    int _byte = 0, _nbits = 0;
};

// Decodes one stream from `in` (at its length field) to `out`, with a
// 4096-byte window. Returns the stored length.
class decoder {
public:
    std::uint32_t run(FILE* in, FILE* out)
    {
        _in = in;
        std::uint32_t length = 0;
        for (int i = 0; i < 4; i++) {
            int c = std::getc(in);
            length |= std::uint32_t(c == EOF ? 0 : c) << (8 * i);
        }
        if (length == 0)
            return 0;
        _h.start();
        // Must equal the encoder's blank prefix, as matches may reach back into it.
        for (int i = 0; i < N - F; i++)
            text[i] = ' ';
        int r = N - F;
        for (std::uint32_t count = 0; count < length;) {
            int c = get_char();
            if (c < 256) {
                std::putc(c, out);
                text[r++] = (unsigned char)c;
                r &= N - 1;
                count++;
            } else {
                int i = (r - get_position() - 1) & (N - 1);
                // The inverse of the encoder's 255 - THRESHOLD + mlen: symbol 256 gives 3, symbol
                // 313 gives 60.
                int j = c - 255 + THRESHOLD;
                // Copying byte by byte lets a match overlap its own output: at distance 1 it
                // repeats the last byte.
                for (int k = 0; k < j; k++) {
                    int b = text[(i + k) & (N - 1)];
                    std::putc(b, out);
                    text[r++] = (unsigned char)b;
                    r &= N - 1;
                    count++;
                }
            }
        }
        return length;
    }

private:
    static constexpr int N = 4096;

    int get_bit()
    {
        if (_nbits == 0) {
            int c = std::getc(_in);
            _byte = c == EOF ? 0 : c;
            _nbits = 8;
        }
        _nbits--;
        return _byte >> _nbits & 1;
    }

    int get_char()
    {
        int c = _h.son[R];
        while (c < T)
            c = _h.son[c + get_bit()];
        c -= T;
        _h.update(c);
        return c;
    }

    // The classic decoding of a position: the next 8 bits look up the upper
    // 6 bits and their code length, then the rest of the lower 6 bits (those
    // not among the first 8) follow one at a time.
    int get_position()
    {
        int i = get_byte();
        int c = d_tables.code[i] << 6;
        // The code and the 6 low bits take len + 6 bits and 8 are read, so len - 2 remain.
        // Position 100 reads 0x29, finds value 1 with length 4, fetches two more bits and keeps
        // 36.
        for (int j = d_tables.len[i] - 2; j > 0; j--)
            i = i << 1 | get_bit();
        return c | (i & 0x3F);
    }

    // Joins the unread bits with the top of the next byte; the number of unread bits stays the
    // same.
    int get_byte()
    {
        int hi = (_byte << (8 - _nbits)) & 0xFF;
        int c = std::getc(_in);
        _byte = c == EOF ? 0 : c;
        return hi | _byte >> _nbits;
    }

    huff _h;
    unsigned char text[N] = {};
    FILE* _in = nullptr;
    int _byte = 0, _nbits = 0;
};

// Memory helpers over temporary stdio streams.
inline std::vector<std::uint8_t> read_all(FILE* f)
{
    std::vector<std::uint8_t> v;
    // Also required by stdio between writing a stream and reading it.
    std::rewind(f);
    int c;
    while ((c = std::getc(f)) != EOF)
        v.push_back(std::uint8_t(c));
    return v;
}

template <int N>
std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& data)
{
    FILE* in = std::tmpfile();
    FILE* out = std::tmpfile();
    std::fwrite(data.data(), 1, data.size(), in);
    std::rewind(in);
    // run() does not reset the bit buffer, so each stream gets a new coder.
    auto* e = new encoder<N>();
    e->run(in, out, std::uint32_t(data.size()));
    delete e;
    auto v = read_all(out);
    std::fclose(in);
    std::fclose(out);
    return v;
}

inline std::vector<std::uint8_t> decompress(const std::vector<std::uint8_t>& code)
{
    FILE* in = std::tmpfile();
    FILE* out = std::tmpfile();
    std::fwrite(code.data(), 1, code.size(), in);
    std::rewind(in);
    auto* d = new decoder();
    d->run(in, out);
    delete d;
    auto v = read_all(out);
    std::fclose(in);
    std::fclose(out);
    return v;
}

} // namespace lzhref
