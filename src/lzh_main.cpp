// lzh_main.cpp — velomar-lzh: compresses or decompresses one file in the
// format of compressed forwarding, outside the box (no scheduler, no lock).
//
//   velomar-lzh c IN OUT    compress IN into OUT
//   velomar-lzh d IN OUT    decompress IN into OUT
//
// The result is written under a temporary name beside OUT and renamed when
// complete, so a failure never leaves a partial OUT (an existing OUT stays).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "forward/lzhuf.h"

namespace {

int usage()
{
    std::fputs("usage: velomar-lzh c IN OUT   (compress)\n"
               "       velomar-lzh d IN OUT   (decompress)\n", stderr);
    return 2;
}

int failure(const char* what, const char* path, const char* why)
{
    std::fprintf(stderr, "velomar-lzh: %s %s: %s\n", what, path, why);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || std::strlen(argv[1]) != 1 || (argv[1][0] != 'c' && argv[1][0] != 'd'))
        return usage();
    const bool pack = argv[1][0] == 'c';
    const char* in = argv[2];
    const char* out = argv[3];
    const char* what = pack ? "compress" : "decompress";

    std::string tmp = std::string(out) + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return failure(what, out, std::strerror(errno));
    const mode_t mask = ::umask(0);     // mkstemp gives 0600; OUT gets the usual mode
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);

    vm::lzhuf coder;
    if (coder.prepare(nullptr) != 0) {
        ::unlink(tmp.c_str());
        return failure(what, in, "out of memory");
    }
    int rc = pack ? coder.compress(in, tmp.c_str()) : coder.decompress(in, tmp.c_str(), 0);
    if (rc != 0) {
        ::unlink(tmp.c_str());
        vm::lzh_error e = coder.error();
        bool target = e == vm::lzh_error::open_target || e == vm::lzh_error::write_target;
        return failure(what, target ? out : in, vm::lzh_errtext(e));
    }
    if (std::rename(tmp.c_str(), out) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return failure(what, out, std::strerror(err));
    }
    return 0;
}
