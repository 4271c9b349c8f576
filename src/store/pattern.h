// pattern.h — the box's own small regular expressions: the reject rules, the
// board-name conversions, the CHECK pattern, GREP, TGREP and the listing
// filters all match one line of text at a time against a compiled pattern.
//
// Compiled pattern (`regex_t`, 200 bytes, in memory only):
//   off len field
//     0   1 mode      RX_PLAIN: code holds the substring; RX_REGEX: code holds items
//     1   1 casemode  RX_EXACT, or RX_NOCASE (pattern and text are upper-cased)
//     2 194 code      items ended by RC_END (or the NUL-terminated substring)
//   196   4 options   option letters given at creation ('A' is bit 0)
//
// Items of the code string (bytes up to 32 are the item codes, anything
// above is a literal of itself):
//   c            literal c (c > RC_LIT)
//   RC_LIT c     literal c for the bytes that would read as an item code
//   RC_BOL       start of the text
//   RC_EOL       at a line feed (not consumed)
//   RC_ANY       any character but line feed
//   RC_SET n lo1 hi1 .. lo_n hi_n    one character within one of n ranges
//   RC_NSET n ...                    one character within none of them
//   RC_STAR item / RC_PLUS item      the item zero / one or more times
//
// A match is decided without backtracking: every position of the text is
// visited once with the set of items that can be reached there, so the work
// is bounded by the text length times the code length whatever the pattern,
// and the answer is the one a backtracking matcher would give.
#pragma once

#include "commands/cmdoptions.h"

#include <cstdint>

namespace vm {

constexpr int REGEX_SIZE = 200;
constexpr int REGEX_CODE = 194;

// mode byte
constexpr std::uint8_t RX_PLAIN = 0;
constexpr std::uint8_t RX_REGEX = 1;
// case byte
constexpr std::uint8_t RX_EXACT = 0;
constexpr std::uint8_t RX_NOCASE = 1;

// item codes
constexpr std::uint8_t RC_END = 0;
constexpr std::uint8_t RC_BOL = 1;
constexpr std::uint8_t RC_EOL = 2;
constexpr std::uint8_t RC_ANY = 3;
constexpr std::uint8_t RC_SET = 4;
constexpr std::uint8_t RC_NSET = 5;
constexpr std::uint8_t RC_STAR = 6;
constexpr std::uint8_t RC_PLUS = 7;
constexpr std::uint8_t RC_LIT = 8;

// Option letters of the pattern commands.
constexpr std::uint32_t RX_I = optbit('I');   // ignore case
constexpr std::uint32_t RX_Q = optbit('Q');   // always a plain substring
constexpr std::uint32_t RX_R = optbit('R');   // print the compiled pattern
constexpr std::uint32_t RX_V = optbit('V');   // grep: lines that do not match
constexpr std::uint32_t RX_C = optbit('C');   // grep: count only
constexpr std::uint32_t RX_N = optbit('N');   // grep: number the lines
constexpr std::uint32_t RX_X = optbit('X');   // grep: no count message
// Not a letter: the options stand as given, so an empty set means exact case.
// Without it a pattern created without options ignores case. A command whose
// user removed I ("-i-") passes this, or that removal would not be seen.
constexpr std::uint32_t RX_ASGIVEN = std::uint32_t(1) << 31;

struct regex_t {
    std::uint8_t mode;
    std::uint8_t casemode;
    std::uint8_t code[REGEX_CODE];
    std::uint32_t options;
};
static_assert(sizeof(regex_t) == REGEX_SIZE);

// An empty pattern (it matches nothing) with the given option letters; no
// options at all means I.
void regex_init(regex_t& rx, std::uint32_t options);

// 1, or 0 for an invalid pattern (rx then matches nothing). With option R the
// compiled code is printed as "RegEx: \"...\"\n".
int regex_compile(regex_t& rx, const char* pattern);

// 1 when the text contains a match.
int regex_match(const regex_t& rx, const char* text);

// Compile and match in one, as the reject rules, the conversions and CHECK
// use it (options 0: ignore case). An invalid pattern matches nothing.
int regex_search(const char* pattern, const char* text, std::uint32_t options = 0);

} // namespace vm
