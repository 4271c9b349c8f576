// systime.h — the box's notion of time: a system time that never runs
// backwards, the offsets between UTC and the box's local time, the date and
// duration texts used everywhere, and the parsing of dates written by users.
//
// All times kept in the box's files are UTC seconds since 1970 (signed 32-bit).
// The computer clock of this platform is the operating system's clock, which
// runs on UTC, so `systime` and `utctime` are the same number; PCISUTC,
// STIMEOFFSET and SUMMERTIME only decide how times are shown and how local
// dates map to UTC.
//
// Summer time follows the European rule: from the last Sunday of March,
// 01:00 UTC, to the last Sunday of October, 01:00 UTC.
//
// Everything here may also be called from the watchdog thread (its report goes
// through the system log, whose timestamps come from `datestr`): the clock
// state is locked and the text buffers are per thread.
#pragma once

#include <cstdint>

namespace vm {

// ---- the clock ---------------------------------------------------------------
// System time in seconds. When the computer clock is set back, the result
// holds its last value and then runs at half speed until the clock has caught
// up; a clock set forward afterwards uses up the correction first.
std::int32_t systime();
std::int32_t utctime();        // UTC seconds: the system time
void systime_reset();          // forget the correction (tests)

// ---- offsets -------------------------------------------------------------------
int summer_at(std::int32_t utc);       // 1 while summer time is in effect at that instant
int dstoffset();                       // SUMMERTIME × 3600 in summer time, else 0 (now)
int utcoffset();                       // total offset now: 0 with PCISUTC
int localoffset(std::int32_t utc);     // total offset valid at that instant
std::int32_t local2utc(std::int64_t local); // local seconds since 1970 to UTC

// ---- calendar -------------------------------------------------------------------
struct datetime {
    int year, month, day;              // month 1..12, day 1..31
    int hour, minute, second;
    int weekday;                       // 0 = Sunday
};
datetime breaktime(std::int64_t t);    // no offset: t is broken down as it is
datetime localtime_of(std::int32_t utc); // the box's local time of a UTC time
std::int64_t days_from_civil(int year, int month, int day); // days since 1970-01-01

// ---- texts ------------------------------------------------------------------------
// The local time of a UTC time in one of the formats 0..18 ("" for others).
// The buffer is static (per thread), valid until the next call.
const char* datestr(std::int32_t utc, int format);

// Duration texts: mode 1 seconds as "239s", "4m", "4h", "4d", "1y"; mode 2
// ticks as "9.9s" below 10 s, else as mode 1; mode 3 ticks as "12.34"; mode
// <= 0 seconds as "1.01:01" (days.hh:mm), "-:--" from 1000 days. Static buffer.
const char* durstr(std::int64_t value, int mode);

// ---- parsing ----------------------------------------------------------------------
// UTC seconds of the local midnight of a date "dd.mm.yy" written by a user
// (month and year default to today's), or 0 after showing language message
// 89. The characters taken are overwritten with blanks.
std::int32_t parsedate(char* text);
std::int32_t yymmdd2time(const char* text); // local midnight of "yymmdd", 0 when invalid

// ---- DOS forms and comparisons ---------------------------------------------------
// Packed date and time of the local time: date in the high 16 bits
// ((year - 1980) << 9 | month << 5 | day), time in the low 16 bits
// (hour << 11 | minute << 5 | second / 2).
std::uint32_t dostime(std::int32_t utc);
std::int32_t dos2time(std::uint32_t packed); // the UTC time of a packed local time, 0 for 0
int sameday(std::int32_t t1, std::int32_t t2); // 0 on the same local date; else, or a 0 time, 1

} // namespace vm
