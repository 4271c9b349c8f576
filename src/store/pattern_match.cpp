// pattern_match.cpp — deciding whether a text contains a match of a compiled
// pattern.
//
// The text is read as if copied behind a one-byte marker (value 1): a match
// may start on the marker, which only "." takes, so a pattern starting with a
// dot also matches at the very start of the text. Instead of trying the items
// at every start and backtracking through the repetitions, all starts are
// followed at once: at each position the set of items reached there is
// carried forward by one character. A user's pattern can therefore never make
// the box spin (nested or repeated stars against a long text cost no more
// than any other pattern of that length), and since only "is there a match"
// is asked, the answer is the backtracking one.
#include "store/pattern.h"

#include <cstring>

namespace vm {

namespace {

constexpr std::uint8_t MARKER = 1;

struct item_t {
    std::uint8_t kind;            // RC_LIT for a literal, else the item code
    std::uint8_t c;               // the literal
    bool star;                    // zero or more times
    const std::uint8_t* set;      // RC_SET / RC_NSET: count byte, then ranges
};

// The items of a code string; "x+" is taken as "x" followed by "x*".
struct program {
    item_t items[REGEX_CODE];
    int n = 0;
};

std::uint8_t fold(char c, bool nocase)
{
    const auto b = std::uint8_t(c);
    return (nocase && b >= 'a' && b <= 'z') ? std::uint8_t(b - 'a' + 'A') : b;
}

// 0 for a code string that does not end within the code (never compiled).
int decode(const regex_t& rx, program& prog)
{
    const std::uint8_t* c = rx.code;
    int at = 0;
    while (at < REGEX_CODE && c[at] != RC_END) {
        std::uint8_t rep = 0;
        if (c[at] == RC_STAR || c[at] == RC_PLUS) rep = c[at++];
        if (at >= REGEX_CODE) return 0;
        item_t it{c[at], 0, false, nullptr};
        switch (c[at]) {
        case RC_SET:
        case RC_NSET:
            if (at + 1 >= REGEX_CODE) return 0;
            it.set = c + at + 1;
            at += 2 + 2 * c[at + 1];
            break;
        case RC_LIT:
            if (at + 1 >= REGEX_CODE) return 0;
            it.c = c[at + 1];
            at += 2;
            break;
        case RC_BOL:
        case RC_EOL:
        case RC_ANY: ++at; break;
        default:
            it.kind = RC_LIT;
            it.c = c[at++];
            break;
        }
        if (at > REGEX_CODE || prog.n + 2 > REGEX_CODE) return 0;
        if (rep == RC_PLUS) prog.items[prog.n++] = it;
        it.star = rep != 0;
        prog.items[prog.n++] = it;
    }
    return at < REGEX_CODE ? 1 : 0;
}

bool inset(const std::uint8_t* set, std::uint8_t ch)
{
    const int n = set[0];
    for (int i = 0; i < n; ++i)
        if (ch >= set[1 + 2 * i] && ch <= set[2 + 2 * i]) return true;
    return false;
}

// Whether the item takes the character at position p (0 = the marker).
bool takes(const item_t& it, std::uint8_t ch, std::size_t p)
{
    switch (it.kind) {
    case RC_ANY: return ch != '\n';
    case RC_LIT: return p > 0 && ch == it.c;
    case RC_SET: return p > 0 && inset(it.set, ch);
    case RC_NSET: return p > 0 && !inset(it.set, ch);
    default: return false;   // ^ and $ take nothing
    }
}

int plain_match(const regex_t& rx, const char* text)
{
    const auto* needle = reinterpret_cast<const char*>(rx.code);
    const std::size_t n = strnlen(needle, REGEX_CODE);
    if (rx.casemode == RX_EXACT) return std::strstr(text, needle) ? 1 : 0;
    for (const char* t = text; *t; ++t) {
        std::size_t i = 0;
        while (i < n && t[i] && fold(t[i], true) == std::uint8_t(needle[i])) ++i;
        if (i == n) return 1;
    }
    return n == 0 ? 1 : 0;
}

int items_match(const program& prog, const char* text, bool nocase)
{
    const int n = prog.n;
    std::uint8_t cur[REGEX_CODE + 1] = {};
    std::uint8_t next[REGEX_CODE + 1];
    const std::size_t len = std::strlen(text);
    for (std::size_t p = 0;; ++p) {
        const bool atend = p > len;
        const std::uint8_t ch = p == 0 ? MARKER : atend ? 0 : fold(text[p - 1], nocase);
        if (!atend) cur[0] = 1;   // a match may start at every character
        // Items only lead forward, so one pass reaches every zero-width step.
        for (int i = 0; i < n; ++i) {
            if (!cur[i]) continue;
            const item_t& it = prog.items[i];
            if (it.star || (it.kind == RC_BOL && p == 1) || (it.kind == RC_EOL && ch == '\n'))
                cur[i + 1] = 1;
        }
        if (cur[n]) return 1;
        if (atend) return 0;
        std::memset(next, 0, std::size_t(n) + 1);
        for (int i = 0; i < n; ++i) {
            const item_t& it = prog.items[i];
            if (cur[i] && takes(it, ch, p)) next[it.star ? i : i + 1] = 1;
        }
        std::memcpy(cur, next, std::size_t(n) + 1);
    }
}

} // namespace

int regex_match(const regex_t& rx, const char* text)
{
    if (!text) return 0;
    if (rx.mode == RX_PLAIN) return plain_match(rx, text);
    program prog;
    if (!decode(rx, prog)) return 0;
    return items_match(prog, text, rx.casemode == RX_NOCASE);
}

int regex_search(const char* pattern, const char* text, std::uint32_t options)
{
    regex_t rx;
    regex_init(rx, options);
    if (!regex_compile(rx, pattern)) return 0;
    return regex_match(rx, text);
}

} // namespace vm
