// lzhuf_huff.cpp — building and rebuilding the adaptive Huffman tree. The
// per-symbol update is inline in lzhuf_private.h.
#include "forward/lzhuf_private.h"

namespace vm::lzh {

namespace {

struct start_image {
    std::array<std::uint16_t, T + 1> freq{};
    std::array<std::uint16_t, T + N_CHAR> prnt{};
    std::array<std::uint16_t, T> son{};
};

// Every symbol starts with frequency 1; internal nodes pair neighbours.
constexpr start_image make_start_image()
{
    start_image t;
    for (unsigned i = 0; i < N_CHAR; i++) {
        t.freq[i] = 1;
        t.son[i] = std::uint16_t(i + T);
        t.prnt[i + T] = std::uint16_t(i);
    }
    for (unsigned i = 0, j = N_CHAR; j <= R; i += 2, j++) {
        t.freq[j] = std::uint16_t(t.freq[i] + t.freq[i + 1]);
        t.son[j] = std::uint16_t(i);
        t.prnt[i] = t.prnt[i + 1] = std::uint16_t(j);
    }
    t.freq[T] = 0xFFFF;
    t.prnt[R] = 0;
    return t;
}

// Every coder starts from the same tree: copying it is cheaper than building
// it, which counts for the many short messages of a forward session.
constexpr start_image START = make_start_image();

} // namespace

void huff_tree::start()
{
    std::memcpy(freq, START.freq.data(), sizeof START.freq);
    std::memcpy(prnt, START.prnt.data(), sizeof START.prnt);
    std::memcpy(son, START.son.data(), sizeof START.son);
    top_stale = true;
}

// Halves the leaf frequencies (rounding up), then rebuilds the internal nodes
// bottom-up, each placed behind the last node of no greater frequency.
void huff_tree::rebuild()
{
    top_stale = true;
    unsigned j = 0;
    for (unsigned i = 0; i < T; i++) {
        if (son[i] >= T) {
            freq[j] = std::uint16_t((freq[i] + 1) / 2);
            son[j] = son[i];
            j++;
        }
    }
    for (unsigned i = 0, n = N_CHAR; n < T; i += 2, n++) {
        unsigned f = freq[i] + freq[i + 1];
        unsigned k = n;
        while (f < freq[k - 1])
            k--;
        std::memmove(&freq[k + 1], &freq[k], (n - k) * sizeof freq[0]);
        std::memmove(&son[k + 1], &son[k], (n - k) * sizeof son[0]);
        freq[k] = std::uint16_t(f);
        son[k] = std::uint16_t(i);
    }
    for (unsigned i = 0; i < T; i++) {
        unsigned k = son[i];
        if (k >= T)
            prnt[k] = std::uint16_t(i);
        else
            prnt[k] = prnt[k + 1] = std::uint16_t(i);
    }
}

} // namespace vm::lzh
