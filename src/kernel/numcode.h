// numcode.h — the compact number forms of header lines and index records,
// and the hash of short keys (BIDs, calls).
//
// Base-128 text: n characters (n <= 9), most significant first, each digit d
// written as the character d + 33, so "!" is 0 and the characters run from
// 33 to 160. Example: 300 in 2 characters = 2*128 + 44 -> "#M".
//
// Packed size: a value above 1048576 (0x100000) is stored as
// 1048576 + value / 1024 (kilobytes from there on), smaller values as they
// are; three base-128 characters thus cover sizes up to about 1 GB.
#pragma once

#include <cstdint>

namespace vm {

// Static text of n characters, valid until the next call. n above 9 is a
// task-ending trace (cut to 9); a number that does not fit is traced and its
// low digits are kept.
const char* dezasc(std::uint32_t number, int n);

// Reads up to n characters (fewer at the end of the text). A character <=
// blank gives 0 and a trace.
std::uint32_t ascdez(const char* text, int n);

std::uint32_t packsize(std::uint32_t size);
std::uint32_t unpacksize(std::uint32_t stored);

// CRC-16 over the characters, most significant bit first, polynomial 0xA097,
// start value 0, no final inversion.
std::uint16_t strhash(const char* text);

} // namespace vm
