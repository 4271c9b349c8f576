// Compress arbitrary bytes and decompress the result: it must come back
// unchanged. Skewed inputs drive the adaptive tree deep and through its
// rebuilds, which ordinary text rarely does.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "forward/crc.h"
#include "forward/lzhuf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static vm::lzhuf coder;
    static bool ready = coder.prepare(nullptr) == 0;
    if (!ready)
        std::abort();
    std::vector<std::uint8_t> code, back;
    int rc = coder.compress({data, size}, code);
    if (size == 0) {
        if (rc == 0)
            std::abort();
        return 0;
    }
    if (rc != 0 || code.size() < 5)
        std::abort();
    if (coder.decompress(code, back) != 0 || back.size() != size)
        std::abort();
    for (std::size_t i = 0; i < size; i++)
        if (back[i] != data[i])
            std::abort();
    return 0;
}
