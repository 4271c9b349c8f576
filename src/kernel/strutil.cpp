// strutil.cpp — string utilities shared by all parsers.
#include "kernel/strutil.h"

#include "kernel/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vm {

namespace {

// Scans, compares and edits NUL-terminated texts in the caller's own buffers and keeps no state
// between calls. The small character tests that follow compare ASCII codes directly, so the
// results do not depend on the C locale. Readers such as getword and nextnumber hand back the
// place where they stopped, so a parser can call them one after the other along a line.
// splitwords, skip and takequoted change the text itself, which must therefore be writable.
inline bool blank(char c) { return static_cast<unsigned char>(c) <= ' '; }
inline bool digit(char c) { return c >= '0' && c <= '9'; }
inline bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// One character of stristr: letters without the case bit, everything else exact.
inline bool same_ci(char a, char b) {
    // Both must be letters before bit 0x20 is ignored; otherwise pairs such as '[' and '{' would
    // compare equal.
    if (letter(a) && letter(b)) return (a | 0x20) == (b | 0x20);
    return a == b;
}

} // namespace

int skip_blanks(const char* text) {
    int n = 0;
    if (!text) return 0;
    while (text[n] == ' ' || text[n] == ',' || text[n] == '\r') n++;
    return n;
}

void rtrim(char* text) {
    if (!text) return;
    std::size_t n = std::strlen(text);
    while (n && blank(text[n - 1])) text[--n] = 0;
}

char* cut_at(char* text, char c, char with) {
    if (!text) return nullptr;
    char* p = std::strchr(text, c);
    // With c = 0, strchr finds the terminator itself. The test on c keeps it from being
    // overwritten, which would leave the text unterminated.
    if (p && c) *p = with;
    return p;
}

void cut_lineend(char* text) {
    cut_at(text, '\n');
    cut_at(text, '\r');
}

void replace_all(char* text, char from, char to) {
    if (!text || !from) return;
    // With to = 0 the loop still covers the whole text, because it steps past the new NUL before
    // testing the next character.
    for (; *text; text++)
        if (*text == from) *text = to;
}

const char* stristr(const char* text, const char* pattern) {
    if (!text || !pattern) return nullptr;
    if (!*pattern) return text;
    for (; *text; text++) {
        // The comparison cannot run past the end of the text, since its NUL never equals a pattern
        // character that is still to be matched.
        int i = 0;
        while (pattern[i] && same_ci(text[i], pattern[i])) i++;
        if (!pattern[i]) return text;
    }
    return nullptr;
}

char* stristr(char* text, const char* pattern) {
    return const_cast<char*>(stristr(static_cast<const char*>(text), pattern));
}

int stristr_index(const char* text, const char* pattern) {
    const char* p = stristr(text, pattern);
    return p ? int(p - text) : -1;
}

// blank() is also true for NUL, so each loop tests *text first. Copying stops at limit while text
// runs on: "  hello world" with limit 3 stores "hel" and returns "world".
const char* getword(const char* text, char* buf, int limit) {
    if (buf) *buf = 0;
    if (!text) return text;
    while (*text && blank(*text)) text++;
    int n = 0;
    for (; *text && !blank(*text); text++)
        if (n < limit && buf) buf[n++] = *text;
    if (buf) buf[n] = 0;
    while (*text && blank(*text)) text++;
    return text;
}

const char* getaddrword(const char* text, char* buf, int limit) {
    if (buf) *buf = 0;
    if (!text) return text;
    while (*text && blank(*text)) text++;
    int n = 0;
    if (*text == '"') {
        for (text++; *text && *text != '"' && static_cast<unsigned char>(*text) >= ' '; text++)
            if (n < limit && buf) buf[n++] = *text;
        if (*text == '"') text++;
    } else {
        // The '@' is not consumed: bob@home stores "bob" and returns "@home", so the caller can
        // see that an address part follows.
        for (; *text && !blank(*text) && *text != '@'; text++)
            if (n < limit && buf) buf[n++] = *text;
    }
    if (buf) buf[n] = 0;
    while (*text && blank(*text)) text++;
    return text;
}

int splitwords(char* text, int* offsets_r, int max) {
    if (!text) return 0;
    if (max > MAXWORDS) max = MAXWORDS;
    int count = 0;
    bool inword = false;
    for (int i = 0; text[i]; i++) {
        // Separators are cleared to the end of the text, even behind the last recorded word. "a,
        // bc" gives the offsets 0 and 3 and the count 2.
        if (text[i] == ' ' || text[i] == ',') {
            text[i] = 0;
            inword = false;
        } else if (!inword) {
            inword = true;
            if (count < max) {
                if (offsets_r) offsets_r[count] = i;
                count++;
            }
        }
    }
    return count;
}

int takequoted(char* text, char* out, int outsize) {
    if (out && outsize > 0) *out = 0;
    if (!text) return 0;
    char* open = std::strchr(text, '"');
    if (!open) return 0;
    char* close = std::strchr(open + 1, '"');
    char* end = close ? close : open + std::strlen(open);
    int n = 0;
    // Text that does not fit into out is dropped, but the whole quoted part still leaves the text.
    for (char* p = open + 1; p < end; p++)
        if (out && n < outsize - 1) out[n++] = upper(*p);
    if (out && outsize > 0) out[n] = 0;
    char* rest = close ? close + 1 : end;
    // The areas overlap, hence memmove; the + 1 takes the NUL along. From a "bc" d, out gets BC
    // and the text keeps both blanks between a and d.
    std::memmove(open, rest, std::strlen(rest) + 1);
    return 1;
}

long nextnumber(const char* text, const char** rest_r) {
    if (rest_r) *rest_r = text;
    if (!text) return -1;
    while (*text && !digit(*text)) text++;
    if (!*text) {
        if (rest_r) *rest_r = text;
        return -1;
    }
    long v = 0;
    // Once v has nine digits, further ones are skipped but not added: 1234567890 gives 123456789,
    // and rest_r still ends up behind the last digit.
    for (; digit(*text); text++)
        if (v < 100000000L) v = v * 10 + (*text - '0');  // no overflow on absurd input
    if (rest_r) *rest_r = text;
    return v;
}

std::uint32_t letters_mask(const char* text) {
    std::uint32_t mask = 0;
    if (!text) return 0;
    for (; *text; text++) {
        char c = upper(*text);
        // The upper bound keeps the shift at 31 or less. "bD" sets bits 1 and 3, giving 0x0A.
        if (c >= 'A' && c <= 'A' + 31) mask |= std::uint32_t(1) << (c - 'A');
    }
    return mask;
}

char* letters_of(std::uint32_t mask, char* out) {
    int n = 0;
    for (int bit = 0; bit < 32; bit++)
        if (mask & (std::uint32_t(1) << bit)) out[n++] = char('A' + bit);
    out[n] = 0;
    return out;
}

char* skip(char* text) {
    if (!text) {
        trace(4, "skip", "NULL pointer");
        return nullptr;
    }
    while (*text && *text != ' ' && *text != ',') text++;
    // At the end of the text nothing is cut and the result points at the NUL, so a missing next
    // word is an empty text, not null.
    if (*text) *text++ = 0;
    while (*text == ' ' || *text == ',') text++;
    return text;
}

int xsnprintf(char* buf, unsigned size, const char* format, ...) {
    if (!buf || !size) return 0;
    va_list ap;
    va_start(ap, format);
    int len = std::vsnprintf(buf, size, format, ap);
    va_end(ap);
    if (len < 0) {
        buf[0] = 0;
        return 0;
    }
    // len does not count the NUL, so len equal to size is already too long: 8 characters in 8
    // bytes keep only 7.
    if (unsigned(len) >= size) trace(3, "snprintf", "strlen %d overflow %s", len, format);
    return len;
}

char* strupr_ascii(char* text) {
    if (text)
        for (char* p = text; *p; p++) *p = upper(*p);
    return text;
}

char* strlwr_ascii(char* text) {
    if (text)
        for (char* p = text; *p; p++) *p = lower(*p);
    return text;
}

} // namespace vm
