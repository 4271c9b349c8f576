// lzhuf_huff.cpp — building and rebuilding the adaptive Huffman tree. The
// per-symbol update is inline in lzhuf_private.h.
#include "forward/lzhuf_private.h"

namespace vm::lzh {

// Every symbol starts with frequency 1; internal nodes pair neighbours.
void huff_tree::start()
{
    for (unsigned i = 0; i < N_CHAR; i++) {
        freq[i] = 1;
        son[i] = std::uint16_t(i + T);
        prnt[i + T] = std::uint16_t(i);
    }
    for (unsigned i = 0, j = N_CHAR; j <= R; i += 2, j++) {
        freq[j] = std::uint16_t(freq[i] + freq[i + 1]);
        son[j] = std::uint16_t(i);
        prnt[i] = prnt[i + 1] = std::uint16_t(j);
    }
    freq[T] = 0xFFFF;
    prnt[R] = 0;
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
