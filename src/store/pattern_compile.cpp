// pattern_compile.cpp — translating a pattern text into the code string of a
// `regex_t`, or into a plain substring when it holds nothing special.
#include "store/pattern.h"

#include "commands/output.h"

#include <cstring>

namespace vm {

namespace {

// The longest pattern text looked at; anything longer cannot fit the code anyway
// (the shortest item, "\c", gives one byte for two characters).
constexpr int PATTERN_MAX = 2 * REGEX_CODE;

char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// The code matches nothing: a set without members.
void set_nothing(regex_t& rx)
{
    rx.mode = RX_REGEX;
    std::memset(rx.code, 0, sizeof rx.code);
    rx.code[0] = RC_SET;
    rx.code[1] = 0;
    rx.code[2] = RC_END;
}

// The pattern's own text: the inside of a leading quote (the next quote ends
// it), upper-cased with I. 0 when it is too long.
int pattern_text(const char* pattern, bool nocase, char (&out)[PATTERN_MAX + 1])
{
    const char* p = pattern;
    std::size_t len;
    if (*p == '"') {
        ++p;
        const char* close = std::strchr(p, '"');
        len = close ? std::size_t(close - p) : std::strlen(p);
    } else {
        len = std::strlen(p);
    }
    if (len > PATTERN_MAX) return 0;
    for (std::size_t i = 0; i < len; ++i) out[i] = nocase ? upper(p[i]) : p[i];
    out[len] = 0;
    return 1;
}

// Builds the item string; every put checks the room left for RC_END.
class coder {
public:
    explicit coder(std::uint8_t* code) : _code(code) {}

    bool put(std::uint8_t b) {
        if (_len >= REGEX_CODE - 1) return _ok = false;
        _code[_len++] = b;
        return true;
    }
    bool literal(char c) {
        const auto b = std::uint8_t(c);
        begin_item(true);
        if (b <= RC_LIT) put(RC_LIT);
        return put(b);
    }
    bool special(std::uint8_t b, bool repeatable) {
        begin_item(repeatable);
        _special = true;
        return put(b);
    }
    // Wraps the last item into RC_STAR / RC_PLUS; false when there is no item
    // that may be repeated.
    bool repeat(std::uint8_t op) {
        if (!_repeatable) return false;
        if (_len >= REGEX_CODE - 1) return _ok = false;
        std::memmove(_code + _item + 1, _code + _item, std::size_t(_len - _item));
        _code[_item] = op;
        ++_len;
        _repeatable = false;
        _special = true;
        return true;
    }
    // A set is opened with its count byte and filled range by range.
    void set_begin(bool negated) {
        special(negated ? RC_NSET : RC_SET, true);
        _count_at = _len;
        put(0);
    }
    bool set_range(char lo, char hi) {
        if (!put(std::uint8_t(lo)) || !put(std::uint8_t(hi))) return false;
        ++_code[_count_at];
        return true;
    }
    bool end() {
        if (!_ok) return false;
        _code[_len] = RC_END;
        return true;
    }
    bool ok() const { return _ok; }
    bool special_seen() const { return _special; }

private:
    void begin_item(bool repeatable) {
        _item = _len;
        _repeatable = repeatable;
    }

    std::uint8_t* _code;
    int _len = 0;
    int _item = 0;
    int _count_at = 0;
    bool _repeatable = false;
    bool _special = false;
    bool _ok = true;
};

// One member of a set from p: its character, "\" quoting the next one. Null
// at the end of the text (an unclosed set, or a trailing "\").
const char* set_char(const char* p, char& c_r)
{
    if (*p == '\\') ++p;
    if (!*p) return nullptr;
    c_r = *p;
    return p + 1;
}

// The members after "[" or "[^" up to "]"; returns the position behind "]",
// or null for an invalid set.
const char* compile_set(const char* p, coder& out)
{
    while (*p != ']') {
        if (!*p) return nullptr;
        char lo, hi;
        p = set_char(p, lo);
        if (!p) return nullptr;
        hi = lo;
        // A "-" before "]" (or at the start, taken above as a member) is literal.
        if (p[0] == '-' && p[1] && p[1] != ']') {
            p = set_char(p + 1, hi);
            if (!p) return nullptr;
        }
        if (!out.set_range(lo, hi)) return nullptr;
    }
    return p + 1;
}

int compile_items(const char* p, coder& out)
{
    while (*p) {
        const char c = *p++;
        switch (c) {
        case '\\':
            if (!*p) return 0;
            out.literal(*p++);
            break;
        case '^': out.special(RC_BOL, false); break;
        case '$': out.special(RC_EOL, false); break;
        case '.': out.special(RC_ANY, true); break;
        case '[': {
            const bool negated = *p == '^';
            if (negated) ++p;
            out.set_begin(negated);
            p = compile_set(p, out);
            if (!p) return 0;
            break;
        }
        case '*':
        case '+':
            if (!out.repeat(c == '*' ? RC_STAR : RC_PLUS)) return 0;
            break;
        default: out.literal(c); break;
        }
        if (!out.ok()) return 0;
    }
    return out.end() ? 1 : 0;
}

int compile_plain(regex_t& rx, const char* text)
{
    const std::size_t len = std::strlen(text);
    if (len >= REGEX_CODE) return 0;
    rx.mode = RX_PLAIN;
    std::memset(rx.code, 0, sizeof rx.code);
    std::memcpy(rx.code, text, len);
    return 1;
}

// Bytes of the code before its end. A plain substring ends at its NUL; an
// item string at RC_END, which an empty set's count byte holds as well, so it
// is walked item by item.
int code_length(const regex_t& rx)
{
    const std::uint8_t* c = rx.code;
    if (rx.mode == RX_PLAIN) return int(strnlen(reinterpret_cast<const char*>(c), REGEX_CODE));
    int len = 0;
    while (len < REGEX_CODE && c[len] != RC_END) {
        int at = len;
        if (c[at] == RC_STAR || c[at] == RC_PLUS) ++at;
        if (c[at] == RC_SET || c[at] == RC_NSET) len = at + 2 + 2 * c[at + 1];
        else if (c[at] == RC_LIT) len = at + 2;
        else len = at + 1;
    }
    return len;
}

void print_code(const regex_t& rx)
{
    putf("RegEx: \"");
    const std::uint8_t* c = rx.code;
    const int len = code_length(rx);
    for (int i = 0; i < len; ++i) {
        if (c[i] <= 32) putf("(%d)", c[i]);
        else putf("%c", c[i]);
    }
    putf("\"\n");
}

} // namespace

void regex_init(regex_t& rx, std::uint32_t options)
{
    std::memset(&rx, 0, sizeof rx);
    if (options == 0) options = RX_I;
    rx.options = options & ~RX_ASGIVEN;
    rx.casemode = (rx.options & RX_I) ? RX_NOCASE : RX_EXACT;
    set_nothing(rx);
}

int regex_compile(regex_t& rx, const char* pattern)
{
    set_nothing(rx);
    char text[PATTERN_MAX + 1];
    if (!pattern || !pattern_text(pattern, rx.casemode == RX_NOCASE, text)) return 0;
    int ok;
    if (rx.options & RX_Q) {
        ok = compile_plain(rx, text);
    } else {
        if (std::strstr(text, "**") || std::strstr(text, "*+")) return 0;
        coder out(rx.code);
        ok = compile_items(text, out);
        if (ok && !out.special_seen() && !std::strchr(text, '\\')) ok = compile_plain(rx, text);
    }
    if (!ok) {
        set_nothing(rx);
        return 0;
    }
    if (rx.options & RX_R) print_code(rx);
    return 1;
}

} // namespace vm
