// l2_addr.cpp — the driver's address form: six characters padded with blanks,
// then a byte whose low 4 bits are the SSID; and its text form "CALL-n".
#include "link/l2_addr.h"

#include <cctype>
#include <cstring>

namespace vm::l2 {

namespace {

// Turns call texts into 7-byte addresses and back, and compares such addresses. make_address
// splits a path with next_word and passes each word to addr_from_text, which upper-cases, cuts and
// pads without reporting errors; call_valid is the strict test for callers that must refuse a bad
// call. Comparisons mask the seventh byte, so its upper four bits have no influence.
bool is_sep(char c) { return c == ' ' || c == ',' || c == '\t'; }

// Copies the next word of text (blanks and commas separate) into word; returns the rest.
const char* next_word(const char* text, char* word, int room) {
    while (*text && is_sep(*text)) ++text;
    int n = 0;
    while (*text && !is_sep(*text)) {
        // Characters that do not fit are still consumed, so an overlong word is cut short instead
        // of its tail becoming the next word.
        if (n < room - 1) word[n++] = *text;
        ++text;
    }
    word[n] = 0;
    return text;
}

bool is_via(const char* w) {
    return (std::strlen(w) == 3 && std::toupper((unsigned char)w[0]) == 'V' &&
            std::toupper((unsigned char)w[1]) == 'I' && std::toupper((unsigned char)w[2]) == 'A') ||
           (std::strlen(w) == 1 && std::toupper((unsigned char)w[0]) == 'V');
}

} // namespace

void addr_from_text(address& a, const char* call) {
    std::memset(a.b, ' ', 6);
    a.b[6] = 0;
    if (!call) return;
    int i = 0;
    const char* p = call;
    while (*p == ' ') ++p;
    // Characters after the sixth are dropped but the scan goes on to the hyphen: "DB0ABCDE-7"
    // gives DB0ABC with SSID 7.
    for (; *p && *p != '-' && !is_sep(*p); ++p)
        if (i < 6) a.b[i++] = std::uint8_t(std::toupper((unsigned char)*p));
    if (*p != '-') return;
    int ssid = 0, digits = 0;
    for (++p; *p >= '0' && *p <= '9' && digits < 3; ++p, ++digits) ssid = ssid * 10 + (*p - '0');
    // An SSID out of range leaves the byte at 0 and is not masked, so "-16" gives SSID 0.
    if (digits && ssid <= 15) a.b[6] = std::uint8_t(ssid);
}

void addr_text(const address& a, char* out) {
    int n = 0;
    for (int i = 0; i < 6; ++i) {
        const std::uint8_t c = a.b[i];
        if (c == ' ' || c == ',') continue;
        if (c < 32) {
            out[n++] = '^';
            // Control characters are made visible: byte 1 becomes "^A", since 1 + 64 is 65.
            out[n++] = char(c + 64);
        } else {
            out[n++] = char(c);
        }
    }
    out[n] = 0;
    const int ssid = a.b[6] & 15;
    if (ssid) {
        out[n++] = '-';
        // The mask limits the SSID to 15, so the tens digit can only be 1: 12 gives '1', then '0'
        // + 2.
        if (ssid >= 10) out[n++] = '1';
        out[n++] = char('0' + ssid % 10);
        out[n] = 0;
    }
}

bool addr_eq(const address& a, const address& b) {
    return std::memcmp(a.b, b.b, 6) == 0 && (a.b[6] & 15) == (b.b[6] & 15);
}

bool addr_same_call(const address& a, const address& b) { return std::memcmp(a.b, b.b, 6) == 0; }

int addr_ssid(const address& a) { return a.b[6] & 15; }

bool call_valid(const char* text) {
    if (!text) return false;
    int n = 0;
    const char* p = text;
    for (; std::isalnum((unsigned char)*p); ++p) ++n;
    // The scan counts the whole run, so a seven-character call is refused here, whereas
    // addr_from_text would cut it.
    if (n < 1 || n > 6) return false;
    if (!*p) return true;
    if (*p++ != '-') return false;
    int ssid = 0, digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) ssid = ssid * 10 + (*p - '0');
    return !*p && digits >= 1 && digits <= 2 && ssid <= 15;
}

void make_address(addrblock& a, const char* own, const char* path) {
    std::memset(&a, 0, sizeof a);
    addr_from_text(a.source, own);
    char word[32];
    const char* rest = next_word(path ? path : "", word, sizeof word);
    addr_from_text(a.dest, word);
    while (*rest) {
        rest = next_word(rest, word, sizeof word);
        // Trailing separators yield an empty word, and "via" or "v" is only filler: "DB0AAA via
        // DB0BBB" ends with one digipeater.
        if (!word[0] || is_via(word)) continue;
        if (a.ndigi >= MAXDIGI) break;
        addr_from_text(a.digi[a.ndigi++], word);
    }
}

} // namespace vm::l2
