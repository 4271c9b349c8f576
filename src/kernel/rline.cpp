// rline.cpp — building and reading routing lines.
#include "kernel/rline.h"

#include "config/params.h"
#include "kernel/fname.h"
#include "kernel/helper_hooks.h"
#include "kernel/strutil.h"
#include "kernel/systime.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace vm {

namespace {

constexpr int HEADERLINE = 59;   // the box header is cut to keep the line within this

// Two decimal digits at text[pos], or -1.
int two_digits(const char* text, int pos) {
    // Reads both positions unconditionally, so the caller must have checked the length of the
    // text.
    char a = text[pos], b = text[pos + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
}

} // namespace

const char* rheader(int flag) {
    static char line[160];
    std::time_t t = utctime();
    std::tm b{};
    gmtime_r(&t, &b);
    int n = std::snprintf(line, sizeof line, "R:%02d%02d%02d/%02d%02dz @:%s", b.tm_year % 100,
                          b.tm_mon + 1, b.tm_mday, b.tm_hour, b.tm_min, par.boxadress);
    if (n < 0) n = 0;
    // snprintf returns the length it wanted to write. Without this cut, line + n could point past
    // the buffer and the remaining size would wrap around.
    if (n >= int(sizeof line)) n = int(sizeof line) - 1;
    if (flag) {
        // The part up to "@:" takes 17 characters, so with a 12-character address n is 29 and 30
        // characters remain for the box header.
        int room = HEADERLINE - n;
        if (room < 0) room = 0;
        if (int(std::strlen(par.boxheader)) > room) par.boxheader[room] = 0;
        n += std::snprintf(line + n, sizeof line - n, " [%s] VLMR1.07b3", par.boxheader);
        int lifetime = helper_hooks.msg_lifetime ? helper_hooks.msg_lifetime() : 0;
        // n may have passed the end of the buffer in the previous step, so it is tested before it
        // serves as an offset again.
        if (lifetime && n < int(sizeof line))
            std::snprintf(line + n, sizeof line - n, " LT:%03d", lifetime);
    } else {
        const char* bid = helper_hooks.msg_bid ? helper_hooks.msg_bid() : nullptr;
        std::snprintf(line + n, sizeof line - n, " $:%s", bid ? bid : "");
    }
    return line;
}

const char* rline_addr(const char* line) {
    static char addr[40];
    if (!line || std::strncmp(line, "R:", 2) != 0) return nullptr;
    const char* p = std::strchr(line, '@');
    // '&' counts only when the line has no '@' at all.
    if (!p) p = std::strchr(line, '&');
    if (!p) return nullptr;
    p++;
    if (*p == ':') p++;
    getaddrword(p, addr, 39);
    return addr[0] ? addr : nullptr;
}

std::int32_t rline_time(const char* line) {
    // With 14 characters, line[14] is still readable as the terminator. The date stands at 2 to 7,
    // the slash at 8, the time at 9 to 12, and the blank at 13, or at 14 after a 'z'.
    if (!line || std::strlen(line) < 14) return 0;
    if (line[8] != '/' || (line[13] != ' ' && line[14] != ' ')) return 0;
    int yy = two_digits(line, 2), mon = two_digits(line, 4), day = two_digits(line, 6);
    int hh = two_digits(line, 9), mm = two_digits(line, 11);
    // The lower bounds also catch the -1 that two_digits returns for anything but digits.
    if (yy < 0 || mon < 1 || mon > 12 || day < 1 || day > 31 || hh < 0 || mm < 0) return 0;
    // Two-digit years turn at 70: 69 is 2069, 70 is 1970.
    return utcseconds(yy < 70 ? 2000 + yy : 1900 + yy, mon, day, hh, mm, 0);
}

} // namespace vm
