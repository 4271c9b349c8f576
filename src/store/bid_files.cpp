// bid_files.cpp — opening "bids2.vmr" and "bidh2.vmr" for one operation,
// reading and writing single records and hash entries, and bidinit.
//
// Records and entries are read and written with positioned I/O on the
// descriptor of a shared-file handle: record n at 34·n, entry h at 4·h.
#include "store/bid.h"

#include "kernel/posio.h"
#include "kernel/sema.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vm {

namespace {

constexpr const char* DATAFILE = "bids2.vmr";
constexpr const char* HASHFILE = "bidh2.vmr";

bool exists(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

long handle_size(int handle)
{
    struct stat st;
    const int fd = s_fd(handle);
    if (fd < 0 || fstat(fd, &st) < 0) return -1;
    return long(st.st_size);
}

// A new record file is only its header; the hash beside it belongs to
// records that are gone.
int create_data()
{
    s_erase(HASHFILE);
    const int h = s_open(DATAFILE, "sw+b");
    if (h < 0) return -1;
    const std::uint8_t header[BIDRECSIZE] = {};
    if (bid_writerec(h, 0, header) < 0) {
        s_close(h);
        return -1;
    }
    return h;
}

int open_one(const char* path, const char* what, int create, int (*make)())
{
    int h = -1;
    if (exists(path))
        h = s_open(path, "sr+b");
    else if (create)
        h = make();
    else
        errno = ENOENT;
    if (h < 0) trace(4, what, "fopen errno=%d %s", errno, std::strerror(errno));
    return h;
}

int create_hash()
{
    return s_open(HASHFILE, "sw+b");
}

} // namespace

bid_files::~bid_files()
{
    bid_close(*this);
}

int bid_open(bid_files& f, int create)
{
    f.data = open_one(DATAFILE, "BID-file", create, create_data);
    if (f.data < 0) return -1;
    f.hash = open_one(HASHFILE, "BID-hash", create, create_hash);
    if (f.hash < 0) {
        bid_close(f);
        return -1;
    }
    return 0;
}

void bid_close(bid_files& f)
{
    if (f.hash >= 0) s_close(f.hash);
    if (f.data >= 0) s_close(f.data);
    f.hash = f.data = -1;
}

int bid_readrec(int handle, long recno, std::uint8_t (&raw_r)[BIDRECSIZE])
{
    const int fd = s_fd(handle);
    if (fd < 0 || recno < 0) return -1;
    return pread_full(fd, raw_r, BIDRECSIZE, off_t(recno) * BIDRECSIZE);
}

int bid_writerec(int handle, long recno, const std::uint8_t (&raw)[BIDRECSIZE])
{
    const int fd = s_fd(handle);
    if (fd < 0 || recno < 0) return -1;
    return pwrite_full(fd, raw, BIDRECSIZE, off_t(recno) * BIDRECSIZE);
}

int bid_readslot(int handle, std::uint16_t slot, std::int32_t& recno_r)
{
    const int fd = s_fd(handle);
    std::uint8_t b[4];
    if (fd < 0 || pread_full(fd, b, 4, off_t(slot) * 4) < 0) return -1;
    recno_r = std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                           std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24);
    return 0;
}

int bid_writeslot(int handle, std::uint16_t slot, std::int32_t recno)
{
    const int fd = s_fd(handle);
    const auto v = std::uint32_t(recno);
    const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                               std::uint8_t(v >> 24)};
    if (fd < 0) return -1;
    return pwrite_full(fd, b, 4, off_t(slot) * 4);
}

long bid_records(int handle)
{
    const long size = handle_size(handle);
    return size < 0 ? -1 : size / BIDRECSIZE;
}

long bidcount()
{
    struct stat st;
    return stat(DATAFILE, &st) == 0 ? long(st.st_size / BIDRECSIZE) : 0;
}

void bidinit(int create)
{
    setfuncname("bidinit");
    bid_files f;
    if (bid_open(f, create) < 0) return;
    // A record file cut before its header would put the first BID at record
    // 0, where a chain cannot point.
    const long size = handle_size(f.data);
    const std::uint8_t header[BIDRECSIZE] = {};
    if (size < 0 || (size < BIDRECSIZE && bid_writerec(f.data, 0, header) < 0)) {
        trace(4, "bidinit", "fopen bidf errno=%d %s", errno, std::strerror(errno));
        return;
    }
    const long hsize = handle_size(f.hash);
    if (hsize < 0 || (hsize < BIDHASHSIZE && ftruncate(s_fd(f.hash), BIDHASHSIZE) < 0)) {
        trace(4, "bidinit", "fopen bidhf errno=%d %s", errno, std::strerror(errno));
        return;
    }
    // Records without a hash cannot be found: every known BID would pass
    // as new until the hash is rebuilt.
    if (hsize == 0 && size > BIDRECSIZE) {
        trace(2, "bidinit", "hash missing");
        bid_close(f);
        bid_reorgrequest();
    }
}

} // namespace vm
