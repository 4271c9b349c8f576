// systime_calendar.cpp — breaking times down into calendar fields, the DOS
// packed form and the same-day test.
//
// The calendar arithmetic is done here rather than with the C library so that
// the box's local time never depends on the process's TZ setting.
#include "kernel/systime.h"

#include <cstdint>

namespace vm {

namespace {

std::int64_t floordiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

// Proleptic Gregorian calendar, counted in 400-year eras from 0000-03-01.
std::int64_t days_from_civil(int year, int month, int day) {
    const std::int64_t y = std::int64_t(year) - (month <= 2);
    const std::int64_t era = floordiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (month + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

datetime breaktime(std::int64_t t) {
    const std::int64_t days = floordiv(t, 86400);
    const std::int64_t secs = t - days * 86400;
    const std::int64_t z = days + 719468;
    const std::int64_t era = floordiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    datetime d{};
    d.day = int(doy - (153 * mp + 2) / 5 + 1);
    d.month = int(mp < 10 ? mp + 3 : mp - 9);
    d.year = int(yoe + era * 400 + (d.month <= 2));
    d.hour = int(secs / 3600);
    d.minute = int(secs / 60 % 60);
    d.second = int(secs % 60);
    d.weekday = int(((days + 4) % 7 + 7) % 7);
    return d;
}

datetime localtime_of(std::int32_t utc) {
    return breaktime(std::int64_t(utc) + localoffset(utc));
}

std::uint32_t dostime(std::int32_t utc) {
    const datetime d = localtime_of(utc);
    const std::uint32_t date = std::uint32_t((d.year - 1980) * 512 + d.month * 32 + d.day) & 0xffff;
    const std::uint32_t time = std::uint32_t(d.hour * 2048 + d.minute * 32 + d.second / 2);
    return date << 16 | time;
}

std::int32_t dos2time(std::uint32_t packed) {
    if (!packed) return 0;
    const int year = int(packed >> 25) + 1980;
    const int month = int(packed >> 21 & 15);
    const int day = int(packed >> 16 & 31);
    const int hour = int(packed >> 11 & 31);
    const int minute = int(packed >> 5 & 63);
    const int second = int(packed & 31) * 2;
    const std::int64_t local = days_from_civil(year, month, day) * 86400 + hour * 3600 +
                               minute * 60 + second;
    if (local < 0 || local > INT32_MAX) return 0;   // beyond a 32-bit time
    return local2utc(local);
}

int sameday(std::int32_t t1, std::int32_t t2) {
    if (!t1 || !t2) return 1;
    const datetime a = localtime_of(t1);
    const datetime b = localtime_of(t2);
    return !(a.year == b.year && a.month == b.month && a.day == b.day);
}

} // namespace vm
