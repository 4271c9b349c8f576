// fname.cpp — making and reading mail file names.
#include "kernel/fname.h"

#include "kernel/systime.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cstring>
#include <ctime>

namespace vm {

namespace {

constexpr char LATE_YEARS[] = "[]^_`{|}~";  // digit values 36..44
constexpr int SLOTNAMES = 36;               // names per 4-second slot
constexpr unsigned FULLSLOT_WAIT_MS = 117;

int slot_seq = 0;
std::int64_t last_slot = -1;

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

} // namespace

char name_digit(int value) {
    if (value < 0) value = 0;
    if (value > MAXDIGIT) value = MAXDIGIT;
    if (value < 10) return char('0' + value);
    if (value < 36) return char('A' + value - 10);
    return LATE_YEARS[value - 36];
}

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // strchr() would also find the terminating zero and produce 45, beyond MAXDIGIT.
    if (c) {
        const char* p = std::strchr(LATE_YEARS, c);
        if (p) return 36 + int(p - LATE_YEARS);
    }
    return 0;
}

std::int32_t utcseconds(int year, int month, int day, int hour, int minute, int second) {
    std::int64_t y = year;
    int m = month - 1;
    y += m / 12;
    m %= 12;
    // Division truncates towards zero, so month 0 leaves m at -1 and becomes December of the year
    // before; month 14 becomes February of the next.
    if (m < 0) {
        m += 12;
        y--;
    }
    std::int64_t days = days_from_civil(int(y), m + 1, 1) + (day - 1);
    return std::int32_t(days * 86400 + std::int64_t(hour) * 3600 + minute * 60 + second);
}

const char* newfname(std::int32_t time) {
    static char name[8];
    if (!time) {
        std::int32_t now = utctime();
        // Sequence 35 is the last in a slot. Clock and counters are tested again after each wait,
        // since another task may have made names meanwhile.
        while (slot_seq == SLOTNAMES - 1 && now / 4 == last_slot) {
            wdelay(FULLSLOT_WAIT_MS);
            now = utctime();
        }
        if (now / 4 == last_slot) {
            slot_seq++;
        } else {
            slot_seq = 0;
            last_slot = now / 4;
        }
        time = now;
    }
    std::time_t t = time;
    std::tm b{};
    gmtime_r(&t, &b);
    name[0] = name_digit(b.tm_year + 1900 - 1990);
    name[1] = name_digit(b.tm_mon + 1);
    name[2] = name_digit(b.tm_mday);
    name[3] = name_digit(b.tm_hour);
    name[4] = name_digit(b.tm_min / 2);
    // Minute 37, second 50 gives 18 ('I') and 15 + 12 = 27 ('R'); f2time() regains 18 * 2 + 27 /
    // 15 = 37.
    name[5] = name_digit((b.tm_min % 2 ? 15 : 0) + b.tm_sec / 4);
    name[6] = name_digit(slot_seq);
    name[7] = 0;
    return name;
}

std::int32_t f2time(const char* name) {
    char n[9] = {};
    if (!name) return 0;
    if (std::strlen(name) > 8 || name[0] == ' ') trace(3, "f2time", "%s too long", name);
    std::strncpy(n, name, 8);
    int d[7];
    // Upper-cased first because digit_value() reads lower-case letters as 0. Missing characters of
    // a short name also count as 0.
    for (int i = 0; i < 7; i++) d[i] = digit_value(upper(n[i]));
    return utcseconds(1990 + d[0], d[1], d[2], d[3], d[4] * 2 + d[5] / 15, d[6]);
}

int fname_compare(const char* a, const char* b) {
    for (int i = 0; i < 7; i++) {
        // Without upper-casing, 'z' would sort behind '[' and break the time order.
        unsigned char ca = static_cast<unsigned char>(upper(a[i]));
        unsigned char cb = static_cast<unsigned char>(upper(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
    }
    return 0;
}

} // namespace vm
