// Decompress arbitrary bytes as a partner's compressed message: no input may
// read or write outside the coder, and a success must produce exactly the
// stated length.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "forward/lzhuf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static vm::lzhuf coder;
    static bool ready = coder.prepare(nullptr) == 0;
    if (!ready)
        std::abort();
    std::vector<std::uint8_t> out;
    int rc = coder.decompress({data, size}, out);
    if (rc == 0) {
        std::uint32_t length = std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 |
                               std::uint32_t(data[2]) << 16 | std::uint32_t(data[3]) << 24;
        if (out.size() != length)
            std::abort();
    }
    return 0;
}
