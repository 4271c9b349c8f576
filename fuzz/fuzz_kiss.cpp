// Arbitrary bytes into the KISS decoder, in reads split where the input's
// first byte says: every frame it gives is a bounded data frame, the same
// frames come whatever the splits, and encoding them again yields a stream
// that decodes to exactly those frames.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "link/kiss.h"

namespace {

using namespace vm::kiss;

struct got {
    int port;
    std::vector<std::uint8_t> data;
    bool operator==(const got&) const = default;
};

// Feeds in[0..size) to d in reads of 1 + (seed-driven) bytes.
std::vector<got> run(decoder& d, const std::uint8_t* in, std::size_t size, unsigned seed)
{
    std::vector<got> out;
    std::size_t pos = 0;
    while (pos < size) {
        std::size_t read = seed ? 1 + (seed = seed * 1103515245u + 12345u) % 97 : size - pos;
        std::vector<std::uint8_t> chunk(in + pos, in + std::min(size, pos + read));
        pos += chunk.size();
        for (std::uint8_t b : chunk) {
            if (!d.put(b))
                continue;
            auto f = d.frame();
            if (f.empty() || f.size() > MAXDATA || d.port() < 0 || d.port() > MAXPORT)
                std::abort();
            out.push_back({d.port(), {f.begin(), f.end()}});
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    unsigned seed = data[0] | 1u;
    decoder whole, split;
    std::vector<got> frames = run(whole, data + 1, size - 1, 0);
    if (run(split, data + 1, size - 1, seed) != frames || split.dropped != whole.dropped)
        std::abort();
    std::vector<std::uint8_t> wire, buf;
    for (const auto& g : frames) {
        buf.resize(encoded_max(g.data.size()));
        int n = encode(g.port, g.data, buf);
        if (n < 0 || std::size_t(n) > buf.size())
            std::abort();
        wire.insert(wire.end(), buf.begin(), buf.begin() + n);
    }
    decoder again;
    if (run(again, wire.data(), wire.size(), seed) != frames || again.dropped != 0)
        std::abort();
    return 0;
}
