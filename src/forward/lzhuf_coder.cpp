// lzhuf_coder.cpp — preparing and releasing a coder: the lock "huffman" and
// the tables in task memory (or on the plain heap outside the scheduler).
#include <cstdlib>

#include "forward/lzhuf.h"
#include "forward/lzhuf_private.h"
#include "kernel/memory.h"
#include "kernel/sema.h"
#include "kernel/task.h"

namespace vm {

namespace {

using namespace lzh;

// Obtains and gives back what a coder works with: inside the scheduler the lock first, then eight
// blocks of memory. prepare() fills _blocks, tables() hands them out as typed pointers, and
// release() returns the blocks before the lock. The _standalone flag set in prepare() selects the
// allocator and must not change until the blocks are freed.
constexpr const char* LOCKNAME = "huffman";
constexpr unsigned LOCKWAIT_MS = 1300;

struct block_spec { unsigned size; const char* tag; };
// Sizes are in bytes, hence the factor 2 for 16-bit entries. The position in this list is the
// index in _blocks, which tables() relies on for its casts.
constexpr block_spec BLOCKS[] = {
    {TEXT_SIZE, "hu1"},
    {(ENC_N + 1) * 2, "hu2"},
    {(ENC_N + 257) * 2, "hu3"},
    {(ENC_N + 1) * 2, "hu4"},
    {(T + 1) * 2, "hu5"},
    {(T + N_CHAR) * 2, "hu6"},
    {T * 2, "hu7"},
    {0, "hu8"},                 // 2 * iochunk(): depends on where we run
};

} // namespace

int lzhuf::prepare(crc16* crc)
{
    // Comes before _standalone is set anew, because blocks from an earlier prepare() must go back
    // to the allocator they came from.
    release();
    _failed = false;
    _error = lzh_error::none;
    _crc = crc;
    _standalone = tasknum() < 0;
    if (!_standalone) {
        while (!semalock(LOCKNAME)) {
            // wdelay returns at once under t_lock: waiting would never end.
            if (wdelay(LOCKWAIT_MS)) {
                _failed = true;
                _error = lzh_error::not_prepared;
                return -1;
            }
        }
        _locked = true;
    }
    static_assert(sizeof BLOCKS / sizeof BLOCKS[0] == NBLOCKS);
    for (int i = 0; i < NBLOCKS; i++) {
        const unsigned size = i == NBLOCKS - 1 ? 2 * iochunk(_standalone) : BLOCKS[i].size;
        _blocks[i] = _standalone ? std::calloc(1, size) : t_malloc(size, BLOCKS[i].tag);
        if (!_blocks[i]) {
            // Gives back the blocks obtained so far and the lock: if block 3 fails, blocks 0 to 2
            // are freed and ready() is false again.
            release();
            _failed = true;
            _error = lzh_error::not_prepared;
            return -1;
        }
    }
    return 0;
}

void lzhuf::free_tables()
{
    for (void*& b : _blocks) {
        if (b) {
            if (_standalone)
                std::free(b);
            else
                t_free(b);
            // Makes a second release(), such as the destructor's, find nothing to free.
            b = nullptr;
        }
    }
}

void lzhuf::release()
{
    free_tables();
    // Only a coder that took the lock gives it up, so destroying an unprepared one leaves another
    // task's lock alone.
    if (_locked) {
        semaunlock(LOCKNAME);
        _locked = false;
    }
}

lzh_tables lzhuf::tables() const
{
    // The pointers are borrowed from _blocks and end with release().
    return lzh_tables{
        static_cast<std::uint8_t*>(_blocks[0]),
        static_cast<std::uint16_t*>(_blocks[1]),
        static_cast<std::uint16_t*>(_blocks[2]),
        static_cast<std::uint16_t*>(_blocks[3]),
        static_cast<std::uint16_t*>(_blocks[4]),
        static_cast<std::uint16_t*>(_blocks[5]),
        static_cast<std::uint16_t*>(_blocks[6]),
        static_cast<std::uint8_t*>(_blocks[7]),
    };
}

const char* lzh_errtext(lzh_error e)
{
    switch (e) {
    case lzh_error::none:         return "no error";
    case lzh_error::not_prepared: return "coder not prepared";
    case lzh_error::open_source:  return "cannot open source";
    case lzh_error::read_source:  return "cannot read source";
    case lzh_error::empty_source: return "source is empty";
    case lzh_error::too_large:    return "source above 80000000 bytes";
    case lzh_error::open_target:  return "cannot create target";
    case lzh_error::write_target: return "cannot write target";
    case lzh_error::bad_length:   return "bad length";
    case lzh_error::truncated:    return "truncated code";
    case lzh_error::corrupt:      return "corrupt code";
    }
    // Reached only by a number cast to lzh_error that matches no enumerator.
    return "unknown error";
}

} // namespace vm
