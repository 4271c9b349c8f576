// The pattern matcher: every item and flag as a table, the compiled bytes,
// the plain-substring path against the item path, a reference backtracker
// against random patterns, and patterns that would make a backtracker spin.
#include "store/pattern.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace vm {
namespace {

constexpr std::uint32_t EXACT = RX_ASGIVEN;   // no letters at all: case counts

struct match_case {
    const char* pattern;
    const char* text;
    std::uint32_t options;
    int expected;
};

const match_case match_cases[] = {
    // repetition: zero or more, one or more
    {"DL*", "D", 0, 1},
    {"DL*", "XDY", 0, 1},
    {"DL*", "XY", 0, 0},
    {"AB*C", "AC", 0, 1},
    {"AB+C", "AC", 0, 0},
    {"AB+C", "ABBBC", 0, 1},
    {"A.*C", "A-B-C", 0, 1},
    {"[A-C]+$", "ABC\n", 0, 1},
    {"[A-C]+$", "AB1\n", 0, 0},
    // anchors
    {"^DL", "DLX", 0, 1},
    {"^DL", "XDL", 0, 0},
    {"^DL1ABC$", "DL1ABC\n", 0, 1},
    {"^DL1ABC$", "DL1ABCD\n", 0, 0},
    {"A$", "XA\n", 0, 1},
    {"A$", "XA", 0, 0},           // "$" wants a line feed, not the end
    {"A$", "AX\n", 0, 0},
    {"$", "\n", 0, 1},
    {"^.*$", "\n", 0, 1},
    // any character
    {"A.C", "ABC", 0, 1},
    {"A.C", "A\nC", 0, 0},
    {".A", "A", 0, 1},            // the dot takes the marker before the text
    {".", "", 0, 1},
    {"^A", "", 0, 0},
    // sets
    {"[A-C]X", "BX", 0, 1},
    {"[A-C]X", "DX", 0, 0},
    {"[^0-9]", "5", 0, 0},        // the marker is no character of the text
    {"[^0-9]", "5A", 0, 1},
    {"[^0-9]", "5\n", 0, 1},
    {"[-A]", "-", 0, 1},
    {"[A-]", "-", 0, 1},
    {"[A-]", "B", 0, 0},
    {"[A\\-C]", "-", 0, 1},       // a quoted "-" is no range
    {"[A\\-C]", "B", 0, 0},
    {"[\\]]", "]", 0, 1},
    {"[XA-CZ]", "Z", 0, 1},
    {"[XA-CZ]", "Y", 0, 0},
    {"[]A", "A", 0, 0},           // an empty set takes nothing
    {"[^]", "A", 0, 1},
    // quoting
    {"\\.", "X", 0, 0},
    {"\\.", ".", 0, 1},
    {"\\*A", "*A", 0, 1},
    {"\\A\\L\\L", "XALLX", 0, 1},
    // plain substrings
    {"ALL", "XALLX", 0, 1},
    {"ALL", "XALX", 0, 0},
    {"", "X", 0, 1},
    // case
    {"dx", "DX", 0, 1},           // no options: ignore case
    {"DX", "dx", 0, 1},
    {"dx", "DX", EXACT, 0},
    {"DX", "dx", EXACT, 0},
    {"DX", "xDXx", EXACT, 1},
    {"d.x", "DAX", EXACT, 0},
    {"d.x", "DAX", RX_I, 1},
    {"[a-c]x", "bX", 0, 1},
    {"[a-c]x", "BX", EXACT, 0},
    {"dx", "DX", RX_N, 0},        // other letters given: I is not added
    // quoted patterns
    {"\"A B\"", "XA BX", 0, 1},
    {"\"A B\"rest", "A B", 0, 1},  // the closing quote ends the pattern
    {"\"A*\"", "B", 0, 1},        // the inside is still a pattern
    {"\"AB", "XAB", 0, 1},
    // Q: the text as it stands
    {"A.B", "XA.BX", RX_Q | RX_I, 1},
    {"A.B", "AXB", RX_Q | RX_I, 0},
    {"[A", "X[AX", RX_Q | RX_I, 1},
    {"A**", "A**", RX_Q | RX_I, 1},
};

TEST(Pattern, MatchTable)
{
    for (const auto& c : match_cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
        regex_t rx;
        regex_init(rx, c.options);
        ASSERT_EQ(regex_compile(rx, c.pattern), 1);
        EXPECT_EQ(regex_match(rx, c.text), c.expected);
    }
}

const char* const invalid_patterns[] = {
    "D**", "D*+", "A+*", "A++",   // a repetition after a repetition
    "*A", "+A",                   // nothing before it
    "^*", "$+",                   // nothing that can be repeated
    "[AB", "[A\\", "[^", "A[",    // unclosed set, trailing "\" inside it
    "A\\",                        // nothing left to quote
    "\\**",                       // "**" anywhere in the text
};

TEST(Pattern, InvalidPatternsMatchNothing)
{
    for (const char* p : invalid_patterns) {
        SCOPED_TRACE(p);
        regex_t rx;
        regex_init(rx, 0);
        EXPECT_EQ(regex_compile(rx, p), 0);
        EXPECT_EQ(regex_match(rx, "A**+[\\^$ any text\n"), 0);
        EXPECT_EQ(regex_search(p, "A**+[\\^$ any text\n"), 0);
    }
}

TEST(Pattern, EmptyObjectMatchesNothing)
{
    regex_t rx;
    regex_init(rx, 0);
    EXPECT_EQ(regex_match(rx, ""), 0);
    EXPECT_EQ(regex_match(rx, "A"), 0);
}

TEST(Pattern, CompiledLayout)
{
    static_assert(sizeof(regex_t) == 200);
    EXPECT_EQ(offsetof(regex_t, mode), 0u);
    EXPECT_EQ(offsetof(regex_t, casemode), 1u);
    EXPECT_EQ(offsetof(regex_t, code), 2u);
    EXPECT_EQ(offsetof(regex_t, options), 196u);
}

struct code_case {
    const char* pattern;
    std::uint32_t options;
    std::uint8_t mode;
    std::uint8_t casemode;
    std::vector<std::uint8_t> code;   // up to and with the end byte
};

const code_case code_cases[] = {
    {"^a.[b-d]*$", 0, RX_REGEX, RX_NOCASE,
     {RC_BOL, 'A', RC_ANY, RC_STAR, RC_SET, 1, 'B', 'D', RC_EOL, RC_END}},
    {"[^0-9x]+", EXACT, RX_REGEX, RX_EXACT,
     {RC_PLUS, RC_NSET, 2, '0', '9', 'x', 'x', RC_END}},
    {"\\.\\A", EXACT, RX_REGEX, RX_EXACT, {'.', 'A', RC_END}},
    {"dx", 0, RX_PLAIN, RX_NOCASE, {'D', 'X', 0}},
    {"\"a.b\"", RX_Q, RX_PLAIN, RX_EXACT, {'a', '.', 'b', 0}},
    {"\x05*", EXACT, RX_REGEX, RX_EXACT, {RC_STAR, RC_LIT, 5, RC_END}},
};

TEST(Pattern, CompiledBytes)
{
    for (const auto& c : code_cases) {
        SCOPED_TRACE(c.pattern);
        regex_t rx;
        regex_init(rx, c.options);
        ASSERT_EQ(regex_compile(rx, c.pattern), 1);
        EXPECT_EQ(rx.mode, c.mode);
        EXPECT_EQ(rx.casemode, c.casemode);
        EXPECT_EQ(std::vector<std::uint8_t>(rx.code, rx.code + c.code.size()), c.code);
    }
}

TEST(Pattern, OptionsAreKept)
{
    regex_t rx;
    regex_init(rx, 0);
    EXPECT_EQ(rx.options, RX_I);
    regex_init(rx, RX_V | RX_N);
    EXPECT_EQ(rx.options, RX_V | RX_N);
    EXPECT_EQ(rx.casemode, RX_EXACT);
    regex_init(rx, RX_ASGIVEN);
    EXPECT_EQ(rx.options, 0u);
}

TEST(Pattern, CodeThatDoesNotFitIsInvalid)
{
    regex_t rx;
    regex_init(rx, 0);
    EXPECT_EQ(regex_compile(rx, std::string(193, 'A').c_str()), 1);
    EXPECT_EQ(regex_compile(rx, std::string(194, 'A').c_str()), 0);
    std::string sets;
    for (int i = 0; i < 48; ++i) sets += "[A-B]";   // 4 bytes each
    EXPECT_EQ(regex_compile(rx, sets.c_str()), 1);
    sets += "[A-B]";
    EXPECT_EQ(regex_compile(rx, sets.c_str()), 0);
    EXPECT_EQ(regex_compile(rx, std::string(1000, '.').c_str()), 0);
}

// The substring path must answer as the item path does for the same letters:
// a backslash before each letter forces the items.
TEST(Pattern, SubstringPathAgreesWithItems)
{
    const char* const words[] = {"ALL", "A", "DX", "AAB", "ABA"};
    const char* const texts[] = {"", "A", "XALLX", "all", "AL L", "AAAB", "ABAB", "xdx\n", "BA"};
    for (const std::uint32_t options : {std::uint32_t(0), EXACT}) {
        for (const char* w : words) {
            std::string quoted;
            for (const char* p = w; *p; ++p) quoted += std::string("\\") + *p;
            regex_t plain, items;
            regex_init(plain, options);
            regex_init(items, options);
            ASSERT_EQ(regex_compile(plain, w), 1);
            ASSERT_EQ(regex_compile(items, quoted.c_str()), 1);
            ASSERT_EQ(plain.mode, RX_PLAIN);
            ASSERT_EQ(items.mode, RX_REGEX);
            for (const char* t : texts) {
                SCOPED_TRACE(std::string(w) + " / " + t);
                EXPECT_EQ(regex_match(plain, t), regex_match(items, t));
            }
        }
    }
}

// ---- reference: a plain backtracker over the pattern's items -------------------

struct ref_item {
    char kind;         // 'c' literal, '.', '[' set, 'n' negated set, '^', '$'
    std::string chars; // literal or set members
    char rep;          // 0, '*', '+'
};

// The text behind the marker; position 0 is the marker, len + 1 the end.
struct ref_text {
    std::string s;
    char at(std::size_t p) const { return p == 0 ? '\1' : s[p - 1]; }
};

bool ref_takes(const ref_item& it, const ref_text& t, std::size_t p)
{
    if (p > t.s.size()) return false;
    const char c = t.at(p);
    switch (it.kind) {
    case '.': return c != '\n';
    case 'c': return p > 0 && c == it.chars[0];
    case '[': return p > 0 && it.chars.find(c) != std::string::npos;
    case 'n': return p > 0 && it.chars.find(c) == std::string::npos;
    default: return false;
    }
}

bool ref_from(const std::vector<ref_item>& items, std::size_t i, const ref_text& t, std::size_t p)
{
    if (i == items.size()) return true;
    const ref_item& it = items[i];
    if (it.kind == '^') return p == 1 && ref_from(items, i + 1, t, p);
    if (it.kind == '$') return p <= t.s.size() && t.at(p) == '\n' && ref_from(items, i + 1, t, p);
    if (!it.rep) return ref_takes(it, t, p) && ref_from(items, i + 1, t, p + 1);
    std::size_t most = 0;
    while (ref_takes(it, t, p + most)) ++most;
    const std::size_t least = it.rep == '+' ? 1 : 0;
    for (std::size_t k = most + 1; k-- > least;)
        if (ref_from(items, i + 1, t, p + k)) return true;
    return false;
}

bool ref_match(const std::vector<ref_item>& items, const std::string& text)
{
    const ref_text t{text};
    for (std::size_t p = 0; p <= text.size(); ++p)
        if (ref_from(items, 0, t, p)) return true;
    return false;
}

std::string render(const std::vector<ref_item>& items)
{
    std::string out;
    for (const auto& it : items) {
        switch (it.kind) {
        case 'c': out += it.chars; break;
        case '[': out += "[" + it.chars + "]"; break;
        case 'n': out += "[^" + it.chars + "]"; break;
        default: out += it.kind; break;
        }
        if (it.rep) out += it.rep;
    }
    return out;
}

std::vector<ref_item> random_items(std::mt19937& rng)
{
    const char* const kinds = "ccc.[n^$";
    const char* const alphabet = "AB";
    std::vector<ref_item> items(1 + rng() % 5);
    for (auto& it : items) {
        it.kind = kinds[rng() % 8];
        it.rep = 0;
        if (it.kind == 'c') it.chars = std::string(1, alphabet[rng() % 2]);
        if (it.kind == '[' || it.kind == 'n') it.chars = rng() % 2 ? "A" : "A\n";
        if (it.kind != '^' && it.kind != '$') it.rep = "\0\0*+"[rng() % 4];
    }
    return items;
}

TEST(Pattern, AgreesWithBacktrackingReference)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 4000; ++round) {
        const auto items = random_items(rng);
        std::string text;
        for (unsigned n = rng() % 7; n--;) text += "AB\nC"[rng() % 4];
        const std::string pattern = render(items);
        SCOPED_TRACE("pattern " + pattern + " text " + text);
        regex_t rx;
        regex_init(rx, EXACT);
        ASSERT_EQ(regex_compile(rx, pattern.c_str()), 1);
        ASSERT_EQ(regex_match(rx, text.c_str()) == 1, ref_match(items, text));
    }
}

// A backtracker would try every split of the A's among the stars before giving
// up; these must end with "no match" at once.
TEST(Pattern, PathologicalPatternsEnd)
{
    const std::string as(5000, 'A');
    const std::string line = std::string(250, 'A') + "\n";
    struct { const char* pattern; const std::string* text; int expected; } cases[] = {
        {"A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*B", &as, 0},
        {".*.*.*.*.*.*.*.*.*.*.*.*.*.*.*.*.*.*.*.*X$", &line, 0},
        {"A+A+A+A+A+A+A+A+A+A+A+A+A+A+A+A+$", &line, 1},
        {"[A-Z]*[A-Z]*[A-Z]*[A-Z]*[A-Z]*[A-Z]*[A-Z]*[A-Z]*[0-9]", &as, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(regex_search(c.pattern, c.text->c_str()), c.expected);
    }
}

} // namespace
} // namespace vm
