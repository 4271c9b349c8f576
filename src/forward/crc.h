// crc.h — the two 16-bit CRCs of compressed forwarding and AutoBIN transfers.
//
// Both use the CCITT polynomial 0x1021 (most significant bit first, start 0,
// no final XOR) but feed a byte in differently, so a value of one kind is no
// value of the other:
//   crcthp: c = ((c << 8) | b) ^ T[c >> 8]   the byte enters at the low end;
//           crcthp(text + 0x00 0x00) == crcfbb(text)
//   crcfbb: c = (c << 8) ^ T[(c >> 8) ^ b]   CRC-16/XMODEM
// Check values over "123456789": crcfbb 0x31C3, crcthp 0xBEEF.
//
// Plain objects, no virtual calls: the kind is a field, and buffers are added
// with one switch for the whole buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vm {

enum class crc_kind : std::uint8_t { thp, fbb };

class crc16 {
public:
    void add(std::uint8_t b) noexcept;
    void add(const void* buf, std::size_t len) noexcept;
    // Adds the file's bytes from pos to its end, 1024 bytes at a time, giving
    // up the processor after each piece when a task runs. Returns 0 when the
    // file was read to its end, -1 when it could not be opened, positioned or
    // read (the value then holds whatever was added before the failure; it is
    // unchanged when the open failed).
    [[nodiscard]] int add_file(const char* path, long pos);
    std::uint16_t value() const noexcept { return _value; }
    crc_kind kind() const noexcept { return _kind; }

protected:
    explicit crc16(crc_kind kind) noexcept : _kind(kind) {}

private:
    std::uint16_t _value = 0;
    crc_kind _kind;
};

class crcthp : public crc16 {
public:
    crcthp() noexcept : crc16(crc_kind::thp) {}
};

class crcfbb : public crc16 {
public:
    crcfbb() noexcept : crc16(crc_kind::fbb) {}
};

} // namespace vm
