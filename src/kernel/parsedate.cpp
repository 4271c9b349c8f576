// parsedate.cpp — dates written by users ("24.12.", "1.3.25", "01/03/2025")
// and the six-digit form "yymmdd" of file names and log lines.
//
// Both give the local midnight of the date as UTC seconds. Years 1970..2037
// are the ones a 32-bit time can hold; others are refused.
#include "kernel/systime.h"

#include "kernel/hooks.h"

#include <cctype>

namespace vm {

namespace {

bool is_alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Reads at most 9 digits so the number cannot overflow.
int read_number(char*& p) {
    int v = 0;
    for (int n = 0; is_digit(*p) && n < 9; ++n) v = v * 10 + (*p++ - '0');
    while (is_digit(*p)) ++p;
    return v;
}

// One separator between the fields: any character but a letter, a digit or a
// blank (a blank ends the date, so "24 5" is the 24th followed by "5").
bool separator(char c) { return c && c != ' ' && !is_alnum(c); }

int full_year(int y, int digits) {
    if (digits >= 3) return y;
    return y < 70 ? 2000 + y : 1900 + y;
}

std::int32_t midnight(int year, int month, int day) {
    if (year < 1970 || year > 2037 || month < 1 || month > 12 || day < 1 || day > 31) return 0;
    return local2utc(days_from_civil(year, month, day) * 86400);
}

void complain() {
    if (hooks.msg && hooks.output) {
        const char* text = hooks.msg(89);
        if (text) hooks.output(text);
    }
}

} // namespace

std::int32_t parsedate(char* text) {
    const datetime today = breaktime(utctime());
    int day = today.day, month = today.month, year = today.year;
    char* p = text;
    while (*p && !is_alnum(*p)) ++p;
    if (is_digit(*p)) {
        day = read_number(p);
        if (separator(*p)) {
            ++p;
            if (is_digit(*p)) {
                month = read_number(p);
                if (separator(*p)) {
                    ++p;
                    if (is_digit(*p)) {
                        char* start = p;
                        year = read_number(p);
                        year = full_year(year, int(p - start));
                    }
                }
            }
        }
    }
    for (char* q = text; q < p; ++q) *q = ' ';
    const std::int32_t t = midnight(year, month, day);
    if (!t) complain();
    return t;
}

std::int32_t yymmdd2time(const char* text) {
    if (!text) return 0;
    int v[3];
    for (int i = 0; i < 3; ++i) {
        if (!is_digit(text[2 * i]) || !is_digit(text[2 * i + 1])) return 0;
        v[i] = (text[2 * i] - '0') * 10 + (text[2 * i + 1] - '0');
    }
    if (v[0] == 0 || v[2] == 0) return 0;
    return midnight(full_year(v[0], 2), v[1], v[2]);
}

} // namespace vm
