// lzhuf.h — the LZHUF coder of compressed forwarding: LZSS over a sliding
// window with adaptive Huffman coding of characters and match lengths.
//
// Compressed file, as every mailbox of the network writes and reads it:
//   off len field
//     0   4 length   uncompressed size, little-endian, 1..80000000
//     4   *  code    bits most significant first, last byte padded with zero bits
// Code: per symbol a Huffman code of 0..255 (a character) or 256..313 (a match
// of 3..60 bytes, code = 253 + length), the tree updated after every symbol;
// after a match its distance - 1 in 12 bits: the upper 6 bits with a fixed
// 3..8-bit code, the lower 6 bits plain. Both windows start filled with blanks.
// We compress with a 2048-byte window (so every box can decode what we send)
// and decompress with a 4096-byte one (so we decode what any box sends).
//
// One coder's tables take about 22 kB, so inside the scheduler only one task
// codes at a time: prepare() waits for the lock "huffman" and takes the tables
// from task memory. Outside the scheduler (the command-line tool, tests,
// benchmarks) it takes no lock, never yields and uses the plain heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vm {

class crc16;
struct lzh_tables;

constexpr std::uint32_t LZH_MAXLENGTH = 80000000;   // longest source we code

// Why the last operation failed; for the caller's trace and the tool's message.
enum class lzh_error : std::uint8_t {
    none,
    not_prepared,    // prepare() not called or failed
    open_source,     // source cannot be opened
    read_source,     // source cannot be read (or changed size while read)
    empty_source,    // nothing to compress
    too_large,       // source above LZH_MAXLENGTH
    open_target,     // target cannot be created
    write_target,    // target cannot be written
    bad_length,      // stored length missing, 0 or above LZH_MAXLENGTH
    truncated,       // code ends before the stored length is reached
    corrupt,         // a match runs past the stored length
};

const char* lzh_errtext(lzh_error e);

class lzhuf {
public:
    lzhuf() = default;
    lzhuf(const lzhuf&) = delete;
    lzhuf& operator=(const lzhuf&) = delete;
    ~lzhuf() { release(); }

    // Waits until "huffman" is free (checking about every 1.3 s, inside the
    // scheduler only), takes it and allocates the tables ("hu1".."hu8").
    // Every byte written by compress() and every byte produced by
    // decompress() is added to crc (may be null). Returns 0, or -1 with
    // failed() set (callers trace "huffman error").
    [[nodiscard]] int prepare(crc16* crc);
    // Frees the tables and the lock; harmless when not prepared.
    void release();
    bool failed() const { return _failed; }
    lzh_error error() const { return _error; }

    // File forms. Return 0, or 1 on failure (error() says why); a target
    // left half-written by a failure is deleted.
    [[nodiscard]] int compress(const char* source, const char* target);
    // Skips the first `skip` bytes of the source (127 for a fragment file).
    [[nodiscard]] int decompress(const char* source, const char* target, long skip);

    // Memory forms for tools and tests: out_r receives the result (appended).
    [[nodiscard]] int compress(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out_r);
    [[nodiscard]] int decompress(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out_r);

private:
    static constexpr int NBLOCKS = 8;
    int fail(lzh_error e) { _error = e; return 1; }
    bool ready() const { return _blocks[0] != nullptr; }
    lzh_tables tables() const;
    void free_tables();

    void* _blocks[NBLOCKS] = {};   // "hu1".."hu8"
    crc16* _crc = nullptr;
    bool _standalone = true;   // no scheduler: no lock, no yields, plain heap
    bool _locked = false;
    bool _failed = false;
    lzh_error _error = lzh_error::none;
};

} // namespace vm
