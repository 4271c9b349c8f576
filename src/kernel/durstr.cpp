// durstr.cpp — duration texts of the listings: short forms with one unit
// (seconds, or ticks of 55 ms) and the days.hh:mm form.
#include "kernel/systime.h"

#include <cstdio>

namespace vm {

namespace {

thread_local char buf[32];

void one_unit(std::int64_t secs) {
    long long v = secs;
    if (v < 240) snprintf(buf, sizeof buf, "%llds", v);
    else if (v <= 14399) snprintf(buf, sizeof buf, "%lldm", v / 60);
    else if (v <= 345599) snprintf(buf, sizeof buf, "%lldh", v / 3600);
    else if (v <= 31535999) snprintf(buf, sizeof buf, "%lldd", v / 86400);
    else snprintf(buf, sizeof buf, "%lldy", v / 31536000);
}

// Negative values count as out of range: the form has no sign.
void days_hours_minutes(std::int64_t secs) {
    if (secs < 0 || secs / 86400 >= 1000) {
        snprintf(buf, sizeof buf, "-:--");
        return;
    }
    const long long days = secs / 86400;
    const unsigned hours = unsigned(secs / 3600 % 24), minutes = unsigned(secs / 60 % 60);
    if (days) snprintf(buf, sizeof buf, "%lld.%02u:%02u", days, hours, minutes);
    else snprintf(buf, sizeof buf, "%02u:%02u", hours, minutes);
}

} // namespace

const char* durstr(std::int64_t value, int mode) {
    if (mode <= 0) {
        days_hours_minutes(value);
    } else if (mode == 1) {
        one_unit(value);
    } else if (mode == 2) {
        const std::int64_t ms = value * 55;
        if (ms >= 0 && ms < 10000)
            snprintf(buf, sizeof buf, "%u.%us", unsigned(ms / 1000), unsigned(ms % 1000 / 100));
        else
            one_unit(ms / 1000);
    } else if (mode == 3) {
        const std::int64_t ms = value * 55;
        snprintf(buf, sizeof buf, "%lld.%02u", (long long)(ms / 1000),
                 unsigned((ms % 1000 + 1000) % 1000 / 10));
    } else {
        buf[0] = 0;
    }
    return buf;
}

} // namespace vm
