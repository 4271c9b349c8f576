// systime_zone.cpp — the offsets between UTC and the box's local time.
//
// Summer time is decided on the UTC instant by the European rule (last Sunday
// of March to last Sunday of October, switching at 01:00 UTC in every zone),
// so the same instant always gets the same offset, whatever the clock shows.
#include "kernel/systime.h"

#include "config/params.h"

namespace vm {

namespace {

// Sunday on or before the 31st: both months of the rule have 31 days.
std::int64_t last_sunday(int year, int month) {
    const std::int64_t d = days_from_civil(year, month, 31);
    const std::int64_t weekday = ((d + 4) % 7 + 7) % 7;   // 1970-01-01 was a Thursday
    return d - weekday;
}

int zoneoffset() { return par.stimeoffset * 3600; }

} // namespace

int summer_at(std::int32_t utc) {
    const int year = breaktime(utc).year;
    const std::int64_t start = last_sunday(year, 3) * 86400 + 3600;
    const std::int64_t end = last_sunday(year, 10) * 86400 + 3600;
    return utc >= start && utc < end;
}

int dstoffset() { return summer_at(utctime()) ? par.summertime * 3600 : 0; }

int localoffset(std::int32_t utc) {
    if (par.pcisutc) return 0;
    return zoneoffset() + (summer_at(utc) ? par.summertime * 3600 : 0);
}

int utcoffset() { return localoffset(utctime()); }

// A local time in the hour that is skipped in spring is taken as standard
// time; one in the hour that repeats in autumn as summer time.
std::int32_t local2utc(std::int64_t local) {
    if (par.pcisutc) return std::int32_t(local);
    std::int64_t utc = local - zoneoffset();
    const std::int64_t summer = std::int64_t(par.summertime) * 3600;
    if (summer && summer_at(std::int32_t(utc - summer))) utc -= summer;
    return std::int32_t(utc);
}

} // namespace vm
