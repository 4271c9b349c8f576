// posio.h — positioned reads and writes of a whole buffer on a descriptor,
// for the record files that address records by offset.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace vm {

// Read or write exactly n bytes at offset at, retrying short transfers and
// EINTR. 0 done, -1 on an error or (reading) the end of the file first.
int pread_full(int fd, void* buf, std::size_t n, off_t at);
int pwrite_full(int fd, const void* buf, std::size_t n, off_t at);

} // namespace vm
