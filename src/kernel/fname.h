// fname.h — the time-coded names of mail files.
//
// A name is 7 base-36 digits made from the UTC time of storing:
//   1 year - 1990          5 minute / 2
//   2 month 1..12          6 (15 if the minute is odd, else 0) + second / 4
//   3 day 1..31            7 sequence number 0..35 within the 4-second slot
//   4 hour 0..23
// Digits 0..9 are '0'..'9', 10..35 'A'..'Z'. The year digit goes on past 2025
// with 36..44 = '[' ']' '^' '_' '`' '{' '|' '}' '~' (years 2026..2034; '\' is
// left out because it separates paths elsewhere). These sort after 'Z' and
// are unchanged by upper-casing, so names compared in their upper-case form
// keep time order. Names are lower case on disk and upper case in indexes;
// everything that sorts or compares names uses the upper-case form
// (fname_compare).
#pragma once

#include <cstdint>

namespace vm {

constexpr int MAXDIGIT = 44;           // largest value a name digit can hold

char name_digit(int value);            // value clamped to 0..MAXDIGIT
int digit_value(char c);               // 0 for a character that is no digit

// Static 7-character name, valid until the next call. With time 0 the current
// UTC time is used and the sequence number advances (waiting for the next
// slot when 36 names were made in this one); with a given time the current
// sequence number is used.
const char* newfname(std::int32_t time = 0);

// The time coded in a name; the seconds are the sequence number.
std::int32_t f2time(const char* name);

// Compares the first 7 characters of two names in their upper-case form
// (<0, 0, >0); a shorter name sorts first.
int fname_compare(const char* a, const char* b);

// Seconds since 1970 of a UTC date and time; out-of-range months and days
// roll over into the neighbouring ones.
std::int32_t utcseconds(int year, int month, int day, int hour, int minute, int second);

} // namespace vm
