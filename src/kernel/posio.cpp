// posio.cpp — whole-buffer positioned I/O.
#include "kernel/posio.h"

#include <cerrno>
#include <cstdint>
#include <unistd.h>

namespace vm {

int pread_full(int fd, void* buf, std::size_t n, off_t at)
{
    auto* p = static_cast<std::uint8_t*>(buf);
    while (n > 0) {
        const ssize_t r = pread(fd, p, n, at);
        // Nothing was transferred, so the same range is tried again.
        if (r < 0 && errno == EINTR) continue;
        // 0 means the file ended early; the buffer may already be partly filled.
        if (r <= 0) return -1;
        p += r;
        at += r;
        n -= std::size_t(r);
    }
    return 0;
}

int pwrite_full(int fd, const void* buf, std::size_t n, off_t at)
{
    auto* p = static_cast<const std::uint8_t*>(buf);
    while (n > 0) {
        const ssize_t w = pwrite(fd, p, n, at);
        if (w < 0 && errno == EINTR) continue;
        // Treating 0 as failure keeps the loop from spinning without progress.
        if (w <= 0) return -1;
        p += w;
        at += w;
        n -= std::size_t(w);
    }
    return 0;
}

} // namespace vm
