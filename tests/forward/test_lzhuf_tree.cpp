// The adaptive Huffman tree against the plain classic one of the reference
// coder, node for node after every symbol. The partner's coder mirrors our
// tree, so any difference in a swap (the node chosen among equal
// frequencies, a parent entry of a leaf or an inner node, the rebuild at
// 0x8000) would change the code of every later symbol. Round trips catch
// such a fault only where it happens to matter; this catches it where it
// happens.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "forward/lzhuf_private.h"
#include "forward/lzhuf_reference.h"

namespace {

using vm::lzh::N_CHAR;
using vm::lzh::R;
using vm::lzh::T;

struct our_tree {
    std::vector<std::uint16_t> freq = std::vector<std::uint16_t>(T + 1);
    std::vector<std::uint16_t> prnt = std::vector<std::uint16_t>(T + N_CHAR);
    std::vector<std::uint16_t> son = std::vector<std::uint16_t>(T);
    vm::lzh::huff_tree tree{freq.data(), prnt.data(), son.data()};
};

bool same_tree(const our_tree& ours, const lzhref::huff& ref)
{
    for (unsigned i = 0; i <= T; i++)
        if (ours.freq[i] != ref.freq[i])
            return false;
    for (unsigned i = 0; i < T; i++)
        if (ours.son[i] != unsigned(ref.son[i]))
            return false;
    for (unsigned i = 0; i < T + N_CHAR; i++)
        if (ours.prnt[i] != unsigned(ref.prnt[i]))
            return false;
    return true;
}

struct stream {
    const char* what;
    unsigned count;
    std::function<unsigned(unsigned i, std::uint32_t rnd)> symbol;
};

// Enough symbols for three rebuilds (the first after about 32,500, then
// about every 16,400).
constexpr unsigned LONG = 70000;

TEST(LzhufTree, UpdateMatchesTheClassicTreeAfterEverySymbol)
{
    const stream streams[] = {
        {"uniform random", LONG, [](unsigned, std::uint32_t r) { return r % N_CHAR; }},
        // Few symbols far more often than the rest: deep, lopsided trees
        // with long runs of equal small frequencies.
        {"skewed", LONG,
         [](unsigned, std::uint32_t r) {
             unsigned s = 0;
             while (s < N_CHAR - 1 && (r & 3) != 0) {
                 s += r & 7;
                 r >>= 3;
             }
             return s % N_CHAR;
         }},
        // One symbol at a time, each long enough to climb to the root.
        {"long runs of one symbol", LONG,
         [](unsigned i, std::uint32_t) { return (i / 9000 * 37) % N_CHAR; }},
        {"one symbol only", LONG, [](unsigned, std::uint32_t) { return 256u; }},
        // Every symbol in turn: all frequencies stay nearly equal.
        {"round robin", LONG, [](unsigned i, std::uint32_t) { return i % N_CHAR; }},
        // Literals and match lengths as mail text gives them.
        {"text and matches", LONG,
         [](unsigned i, std::uint32_t r) {
             static const char text[] = "R:260101/1200Z @:DB0ABC.#BAY.DEU.EU\r\n73 de DL1ABC\r\n";
             return r % 5 == 0 ? 256 + r / 5 % 58 : unsigned(text[i % (sizeof text - 1)]);
         }},
    };
    for (const auto& s : streams) {
        SCOPED_TRACE(s.what);
        our_tree ours;
        auto ref = std::make_unique<lzhref::huff>();
        ours.tree.start();
        ref->start();
        ASSERT_TRUE(same_tree(ours, *ref)) << "after start";
        std::uint32_t x = 2463534242u;
        unsigned rebuilds = 0;
        for (unsigned i = 0; i < s.count; i++) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            const unsigned c = s.symbol(i, x);
            const unsigned root_before = ours.freq[R];
            ours.tree.update(c);
            ref->update(int(c));
            if (ours.freq[R] < root_before)
                rebuilds++;
            ASSERT_TRUE(same_tree(ours, *ref)) << "after symbol " << i << " (" << c << ")";
        }
        EXPECT_GE(rebuilds, 3u);
    }
}

} // namespace
