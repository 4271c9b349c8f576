// callcheck.cpp — call sign patterns and address checks.
#include "kernel/callcheck.h"

#include "config/params.h"
#include "kernel/strutil.h"

#include <cstring>

namespace vm {

namespace {

// Judges call signs by shape alone, in a strict and a loose form, and builds the address checks on
// top. callcheck_format() picks the form and upper-cases first, because the letter tests accept
// only 'A' to 'Z'. hadrcheck() and isboxcall() reduce an address to its call part and work on
// copies, so the caller's text stays unchanged.
bool is_letter(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_letter(c) || is_digit(c); }

// Strict form: the call starts with one of these (L letter, D digit, other
// characters literal); what follows the pattern is not examined.
constexpr const char* STRICT_PATTERNS[] = {
    "LLLDDD", "LLDDDD", "LLLLDD", "LLLLLD", "LLDDLL", "LLLDDL", "LLLLDL", "LLLDLL",
    "LLDLLL", "LLLDL",  "LLDLL",  "LLDDL",  "DDLLDD", "DDDLLD", "SFDD",   "LLLLD",
};

// A call shorter than the pattern fails at its terminating zero, which is neither letter nor
// digit, so nothing behind it is read.
bool starts_with_pattern(const char* call, const char* pattern) {
    for (int i = 0; pattern[i]; i++) {
        char c = call[i];
        switch (pattern[i]) {
        case 'L': if (!is_letter(c)) return false; break;
        case 'D': if (!is_digit(c)) return false; break;
        default:  if (c != pattern[i]) return false; break;
        }
    }
    return true;
}

bool strict_form(const char* call) {
    for (const char* p : STRICT_PATTERNS)
        if (starts_with_pattern(call, p)) return true;
    return false;
}

bool loose_form(const char* call) {
    int len = int(std::strlen(call));
    int digits = 0;
    for (int i = 0; i < len; i++) digits += is_digit(call[i]);
    // Digits only at the front do not make a call: "1ABCDE" fails here, "12ABCD" on the next line,
    // while "3D2AB" passes both.
    if (digits == 1 && is_digit(call[0])) return false;
    if (digits == 2 && is_digit(call[0]) && is_digit(call[1])) return false;
    // Must come before the letter test on the fourth character, which would refuse a call such as
    // "FO12".
    if (len == 4 && is_letter(call[0]) && call[1] == 'O' && is_digit(call[2]) && is_digit(call[3]))
        return true;
    if (len < 4) return false;
    if (!is_alnum(call[0]) || !is_alnum(call[1]) || !is_alnum(call[2])) return false;
    if (!is_letter(call[3])) return false;
    for (int i = 4; i < len; i++)
        if (!is_letter(call[i])) return false;
    return digits == 1 || digits == 2;
}

} // namespace

int callcheck_format(char* text, int format) {
    if (!text || !text[0] || std::strlen(text) > 6) return 0;
    strupr_ascii(text);
    // Accepted under every format: "3DA0RS" has a digit in fourth place, which the loose form
    // refuses, and fits no strict pattern.
    if (std::strncmp(text, "3DA", 3) == 0) return 1;
    switch (format) {
    case 1: return strict_form(text);
    case 2: return strict_form(text) || loose_form(text);
    default: return loose_form(text);
    }
}

int callcheck(char* text) { return callcheck_format(text, par.callformat); }

int hadrcheck(const char* text) {
    if (!text) return 0;
    std::size_t len = std::strlen(text);
    if (len < 2 || len >= 40) return 0;
    char call[40];
    std::strncpy(call, text, sizeof call - 1);
    call[sizeof call - 1] = 0;
    cut_at(call, '.');
    strupr_ascii(call);
    // Only an address containing the box call loses its SSID. With box call DB0ABC, "DB0ABC-8"
    // shrinks to six characters and goes on, whereas "DL1ABC-7" stays at eight and yields 0.
    if (par.boxcall[0] && std::strstr(call, par.boxcall)) cut_at(call, '-');
    if (std::strlen(call) > 6) return 0;
    return callcheck(call) ? 1 : 2;
}

const char* callpart(const char* address) {
    static char call[10];
    call[0] = 0;
    if (!address) return call;
    std::strncpy(call, address, 9);
    call[9] = 0;
    cut_at(call, '.');
    return call;
}

int isboxcall(const char* address) {
    if (!address || !address[0]) return 2;
    char call[10];
    // Copied out of callpart()'s static buffer before upper-casing; at most 9 characters plus the
    // zero fit.
    std::strcpy(call, callpart(address));
    strupr_ascii(call);
    return par.boxcall[0] && std::strcmp(call, par.boxcall) == 0 ? 1 : 0;
}

} // namespace vm
