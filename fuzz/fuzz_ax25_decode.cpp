// Decode arbitrary bytes as a frame of either modulo; what decodes must encode
// again, to as many bytes, and those bytes must decode to the same frame and
// encode to themselves (received reserved bits and the C bits of an older
// station are the only things encode normalises).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "link/ax25_frame.h"

namespace {

using namespace vm::ax25;

bool same_call(const callsign& a, const callsign& b)
{
    return std::memcmp(a.call, b.call, sizeof a.call) == 0 && a.ssid == b.ssid;
}

bool same(const frame& a, const frame& b)
{
    if (!same_call(a.dest, b.dest) || !same_call(a.source, b.source) || a.ndigi != b.ndigi)
        return false;
    for (int i = 0; i < a.ndigi; i++)
        if (!same_call(a.digi[i], b.digi[i]) || a.digi[i].bit != b.digi[i].bit)
            return false;
    // b was encoded from a: its C bits are the 2.x form of a.command
    if (b.dest.bit != a.command || b.source.bit == a.command)
        return false;
    return a.command == b.command && a.mod128 == b.mod128 && a.type == b.type && a.pf == b.pf &&
           a.nr == b.nr && a.ns == b.ns && a.has_pid == b.has_pid && a.pid == b.pid && a.info == b.info;
}

void check(const std::uint8_t* data, std::size_t size, bool mod128)
{
    frame f;
    if (decode({data, size}, mod128, f) != 0)
        return;
    if (f.type == ftype::invalid || f.ndigi < 0 || f.ndigi > MAXDIGI || f.info.size() > MAXINFO)
        std::abort();
    static std::uint8_t out[MAXFRAME], again[MAXFRAME];
    int n = encode(f, out);
    if (n < 0 || std::size_t(n) != size)
        std::abort();
    frame back;
    if (decode({out, std::size_t(n)}, mod128, back) != 0 || !same(f, back))
        std::abort();
    if (encode(back, again) != n || std::memcmp(out, again, std::size_t(n)) != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    check(data, size, false);
    check(data, size, true);
    return 0;
}
