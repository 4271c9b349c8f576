// String utilities: word splitting, quoting, searching, option letters.
#include "kernel/strutil.h"
#include "kernel/trace.h"
#include "kernel_fixture.h"

#include <string>

namespace vm {
namespace {

class StrUtil : public test::KernelTest {};

TEST_F(StrUtil, TrimAndCut) {
    char a[] = "DB0ABC  \t\r\n";
    rtrim(a);
    EXPECT_STREQ(a, "DB0ABC");
    // Where char is signed, \xe4 is negative, and a plain "not above blank" comparison would
    // wrongly strip it.
    char b[] = "text\xe4 ";                   // a character above 127 is no blank
    rtrim(b);
    EXPECT_STREQ(b, "text\xe4");
    char c[] = "line\r\nnext\n";
    cut_lineend(c);
    EXPECT_STREQ(c, "line");
    char d[] = "a.b.c";
    // Only the first '.' cuts, leaving "a". A null result, as for '/' below, means that the
    // character was not found and the text is unchanged.
    EXPECT_NE(cut_at(d, '.'), nullptr);
    EXPECT_STREQ(d, "a");
    EXPECT_EQ(cut_at(d, '/'), nullptr);
    char e[] = "DX/CONTEST/X";
    replace_all(e, '/', '_');
    EXPECT_STREQ(e, "DX_CONTEST_X");
    // The result is a pointer that compares equal to "x" four places on, or a count of 4; either
    // way comma and carriage return are skipped like blanks.
    EXPECT_EQ(skip_blanks(" ,\r x"), 4);
}

struct find_case { const char* text; const char* pattern; int index; };
// In the last row the match at index 0 fails on its third character. The search must resume at
// index 1, not behind the matched part, or it would miss the hit at index 2.
const find_case find_cases[] = {
    {"Hello World", "world", 6},
    {"Hello World", "WORLD", 6},
    {"abc", "", 0},
    {"abc", "abcd", -1},
    {"a@b", "`", -1},      // '@' and '`' differ only in bit 0x20 but are no letters
    {"[x]", "{X}", -1},
    {"ssssx", "ssx", 2},
};

TEST_F(StrUtil, StristrIgnoresCaseOfLettersOnly) {
    for (const auto& c : find_cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
        EXPECT_EQ(stristr_index(c.text, c.pattern), c.index);
    }
}

TEST_F(StrUtil, GetwordLimitsAndSkipsRestOfWord) {
    // The limit of 4 counts characters without the terminating null, hence five bytes. The surplus
    // "EFG" is skipped with the word, so the next call starts at "next" and not in the middle of a
    // word.
    char buf[5];
    const char* rest = getword("  ABCDEFG  next word", buf, 4);
    EXPECT_STREQ(buf, "ABCD");
    EXPECT_STREQ(rest, "next word");
    rest = getword(rest, buf, 4);
    EXPECT_STREQ(buf, "next");
    rest = getword(rest, buf, 4);
    EXPECT_STREQ(buf, "word");
    EXPECT_STREQ(rest, "");
}

struct addr_case { const char* text; const char* word; const char* rest; };
// An '@' ends the word but stays at the front of the rest, so the caller can still see that an
// address follows. Quotes let a word contain blanks and are removed themselves.
const addr_case addr_cases[] = {
    {"DB0ABC.#BAY.DEU.EU $:BID", "DB0ABC.#BAY.DEU.EU", "$:BID"},
    {"DL1XYZ@DB0ABC", "DL1XYZ", "@DB0ABC"},
    {"\"Joe Smith\" rest", "Joe Smith", "rest"},
    {"\"open\x01quote\" x", "open", "quote\" x"},   // a control character ends the quote
};

TEST_F(StrUtil, GetaddrwordQuotesAndAt) {
    for (const auto& c : addr_cases) {
        SCOPED_TRACE(c.text);
        char buf[40];
        const char* rest = getaddrword(c.text, buf, 39);
        EXPECT_STREQ(buf, c.word);
        EXPECT_STREQ(rest, c.rest);
    }
}

TEST_F(StrUtil, SplitwordsRecordsOffsetsUpTo39) {
    char line[] = "SB ALL,WW  @ DEU";
    int off[MAXWORDS];
    ASSERT_EQ(splitwords(line, off), 5);
    const char* want[] = {"SB", "ALL", "WW", "@", "DEU"};
    // The words are ended inside line itself, so each offset can be read as a string of its own.
    // The comma separates words just as blanks do.
    for (int i = 0; i < 5; i++) EXPECT_STREQ(line + off[i], want[i]);

    std::string many;
    for (int i = 0; i < 50; i++) many += "w ";
    int off2[MAXWORDS];
    EXPECT_EQ(splitwords(many.data(), off2), MAXWORDS);   // the rest is not recorded
    // Each "w " takes two characters, so the word with index 38 starts at 2 * 38 = 76.
    EXPECT_EQ(off2[38], 76);
}

TEST_F(StrUtil, TakequotedRemovesAndUppercases) {
    char text[] = "S DL1ABC \"hello there\" end";
    char out[20];
    EXPECT_EQ(takequoted(text, out, sizeof out), 1);
    EXPECT_STREQ(out, "HELLO THERE");
    // The quotes go with the quoted text, but the blanks on both sides stay, which leaves two in a
    // row.
    EXPECT_STREQ(text, "S DL1ABC  end");
    char none[] = "no quote";
    EXPECT_EQ(takequoted(none, out, sizeof out), 0);
    char small[] = "\"abcdefgh\"";
    char tiny[4];
    // Four bytes hold "ABC" and the null. Cutting the text is not reported: the result is 1, as
    // for a complete copy.
    EXPECT_EQ(takequoted(small, tiny, sizeof tiny), 1);
    EXPECT_STREQ(tiny, "ABC");
}

TEST_F(StrUtil, NextnumberAndRest) {
    const char* rest = nullptr;
    // Text before the first digit is skipped, and the rest begins right behind the number. The '-'
    // therefore acts as a separator and the next call yields 34, not -34.
    EXPECT_EQ(nextnumber("R 12-34", &rest), 12);
    EXPECT_STREQ(rest, "-34");
    EXPECT_EQ(nextnumber(rest, &rest), 34);
    EXPECT_EQ(nextnumber(rest, &rest), -1);
    // Too large a number is held at nine nines, which still fits a 32-bit int.
    EXPECT_EQ(nextnumber("99999999999999999999"), 999999999);   // no overflow
}

TEST_F(StrUtil, LetterMasksRoundTrip) {
    // Bit 0 stands for A and bit 25 for Z, in either case; other characters set no bit. The way
    // back therefore gives capitals in alphabetical order, whatever the order of the input.
    EXPECT_EQ(letters_mask("abZ"), (1u << 0) | (1u << 1) | (1u << 25));
    EXPECT_EQ(letters_mask("1-+ "), 0u);
    char out[33];
    EXPECT_STREQ(letters_of(letters_mask("zyxCBA"), out), "ABCXYZ");
}

TEST_F(StrUtil, SkipTerminatesFirstWord) {
    // A writable array is needed, since skip puts a null behind the first word. The comma and the
    // blank after it are both passed over.
    char text[] = "first, second third";
    char* next = skip(text);
    EXPECT_STREQ(text, "first");
    EXPECT_STREQ(next, "second third");
}

TEST_F(StrUtil, XsnprintfOverflowTracesAndNeverOverruns) {
    char buf[8];
    // Seven characters and the null fill the eight bytes exactly, which is not yet an overflow.
    EXPECT_EQ(xsnprintf(buf, sizeof buf, "%s", "1234567"), 7);
    EXPECT_STREQ(buf, "1234567");
    char small[4];
    // The result is the full length wanted, "abc-42" with 6 characters, although just three fit.
    // The trace shows the format string and not the formatted text.
    EXPECT_EQ(xsnprintf(small, sizeof small, "%s-%d", "abc", 42), 6);
    EXPECT_STREQ(small, "abc");
    EXPECT_STREQ(lasttrace(), "#F snprintf: strlen 6 overflow %s-%d");
}

} // namespace
} // namespace vm
