// datestr.cpp — the date and time texts of the box, by format number.
//
// A time is shown in the box's local time with the offset valid at that
// instant, so a winter date keeps its winter offset when shown in summer. The
// suffix 'l' marks a local time, 'z' a time shown as UTC.
#include "kernel/systime.h"

#include <cstdio>

namespace vm {

namespace {

const char* const weekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

thread_local char buf[64];

void format(const datetime& d, char c, int n) {
    const int yy = d.year % 100, y = d.year % 10;
    const char* wd = weekdays[d.weekday];
    const char* mn = months[d.month - 1];
    const int D = d.day, M = d.month, Y = d.year, h = d.hour, m = d.minute, s = d.second;
    const unsigned size = sizeof buf;
    switch (n) {
    case 0: snprintf(buf, size, "%02d.%02d", D, M); break;
    case 1: snprintf(buf, size, "%02d.%02d.%02d", D, M, yy); break;
    case 2: snprintf(buf, size, "%02d.%02d.%04d", D, M, Y); break;
    case 3: snprintf(buf, size, "%02d:%02d%c", h, m, c); break;
    case 4: snprintf(buf, size, "%02d:%02d:%02d%c", h, m, s, c); break;
    case 5: snprintf(buf, size, "%02d%02d%02d/%02d%02d", yy, M, D, h, m); break;
    case 6: snprintf(buf, size, "%04d%02d%02d%02d%02d%02d", Y, M, D, h, m, s); break;
    case 7: snprintf(buf, size, "%02d%02d%02d%02d%02d", D, M, yy, h, m); break;
    case 8: snprintf(buf, size, "%02d%02d%02d", yy, M, D); break;
    case 9: snprintf(buf, size, "%4d%02d%02d", Y, M, D); break;
    case 10: snprintf(buf, size, "%02d.%02d.%02d %02d:%02d%c", D, M, yy, h, m, c); break;
    case 11: snprintf(buf, size, "%02d.%02d.%02d %02d:%02d:%02d%c", D, M, yy, h, m, s, c); break;
    case 12: snprintf(buf, size, "%02d.%02d.%04d %02d:%02d:%02d%c", D, M, Y, h, m, s, c); break;
    case 13: snprintf(buf, size, "%s, %d %s %d %02d:%02d:%02d", wd, D, mn, Y, h, m, s); break;
    case 14: snprintf(buf, size, "%s, %04d-%s-%02d %02d:%02d:%02d%c", wd, Y, mn, D, h, m, s, c); break;
    case 15: snprintf(buf, size, "%04d-%02d-%02d %02d:%02d:%02d%c", Y, M, D, h, m, s, c); break;
    case 16: snprintf(buf, size, "%1d%02d%02d", y, M, D); break;
    case 17: snprintf(buf, size, "%02d%02d/%02d%02d", M, D, h, m); break;
    case 18: snprintf(buf, size, "%s, %d-%s-%d %02d:%02d:%02d GMT", wd, D, mn, Y, h, m, s); break;
    default: buf[0] = 0; break;
    }
}

} // namespace

const char* datestr(std::int32_t utc, int n) {
    const int offset = utc ? localoffset(utc) : 0;
    format(breaktime(std::int64_t(utc) + offset), offset ? 'l' : 'z', n);
    return buf;
}

} // namespace vm
