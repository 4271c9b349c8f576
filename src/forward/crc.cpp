// crc.cpp — table and byte steps of crcthp and crcfbb, and the file form.
#include "forward/crc.h"

#include <array>
#include <cstdio>

#include "kernel/memory.h"
#include "kernel/sema.h"
#include "kernel/task.h"

namespace vm {

namespace {

// T[i]: the CRC of byte i shifted through 16 bits, polynomial 0x1021.
constexpr std::array<std::uint16_t, 256> make_table()
{
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; i++) {
        // The byte starts in the upper half of the 16 bits. Bits shifted beyond them do no harm,
        // as only bit 15 is tested and the final cast cuts them off: i = 1 reaches 0x8000 after
        // seven steps, and the eighth gives 0x11021, stored as 0x1021.
        unsigned c = i << 8;
        for (int bit = 0; bit < 8; bit++)
            c = (c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1;
        t[i] = std::uint16_t(c);
    }
    return t;
}

constexpr std::array<std::uint16_t, 256> table = make_table();

constexpr unsigned PIECE = 1024;

} // namespace

void crc16::add(std::uint8_t b) noexcept
{
    unsigned c = _value;
    if (_kind == crc_kind::thp)
        c = ((c << 8) | b) ^ table[c >> 8];
    else
        c = (c << 8) ^ table[(c >> 8) ^ b];
    _value = std::uint16_t(c);
}

void crc16::add(const void* buf, std::size_t len) noexcept
{
    const auto* p = static_cast<const std::uint8_t*>(buf);
    const auto* end = p + len;
    unsigned c = _value;
    if (_kind == crc_kind::thp) {
        // The mask keeps c within 16 bits from byte to byte; without it c >> 8 would soon index
        // past the 256 entries.
        for (; p != end; ++p)
            c = ((c << 8 & 0xFFFF) | *p) ^ table[c >> 8];
    } else {
        for (; p != end; ++p)
            c = (c << 8 & 0xFFFF) ^ table[(c >> 8) ^ *p];
    }
    _value = std::uint16_t(c);
}

int crc16::add_file(const char* path, long pos)
{
    const bool in_task = tasknum() >= 0;
    if (pos < 0)
        return -1;
    FILE* f = in_task ? s_fopen(path, "srb") : std::fopen(path, "rb");
    if (!f)
        return -1;
    // Also serves inside a task when t_malloc yields nothing, so a shortage of memory does not
    // fail the call.
    std::uint8_t local[PIECE];
    std::uint8_t* buf = local;
    void* block = nullptr;
    if (in_task) {
        block = t_malloc(PIECE, "crcf");
        if (block)
            buf = static_cast<std::uint8_t*>(block);
    }
    int result = std::fseek(f, pos, SEEK_SET) == 0 ? 0 : -1;
    while (result == 0) {
        std::size_t got = std::fread(buf, 1, PIECE, f);
        add(buf, got);
        // A short piece means end or error, and ferror tells them apart. A file of 2048 bytes read
        // from 0 needs a third read that returns 0 bytes.
        if (got < PIECE) {
            if (std::ferror(f))
                result = -1;
            break;
        }
        if (in_task)
            wait_event(EV_SLICE);
    }
    if (block)
        t_free(block);
    if (in_task)
        s_fclose(f);
    else
        std::fclose(f);
    return result;
}

} // namespace vm
