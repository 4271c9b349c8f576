// Language texts as formats: conversions filled only from values of the
// right kind, everything else copied as it stands, output bounded.
#include "commands/output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vm::msgarg;

std::string fmt(const char* text, const std::vector<msgarg>& args, unsigned size = 256) {
    std::string out(size ? size : 1, '\x7f');
    vm::msgformat(size ? out.data() : nullptr, size, text, args.data(), int(args.size()));
    return size ? std::string(out.c_str()) : std::string();
}

struct format_case {
    const char* text;
    std::vector<msgarg> args;
    const char* want;
};

const format_case conversions[] = {
    {"plain text", {}, "plain text"},
    {"%d messages", {msgarg(12)}, "12 messages"},
    {"%i/%u", {msgarg(-3), msgarg(7u)}, "-3/7"},
    {"%5d|%-5d|%05d", {msgarg(42), msgarg(42), msgarg(42)}, "   42|42   |00042"},
    {"%+d % d", {msgarg(5), msgarg(5)}, "+5  5"},
    {"%x %X %#x", {msgarg(255), msgarg(255), msgarg(255)}, "ff FF 0xff"},
    {"%.3d", {msgarg(7)}, "007"},
    {"%ld %lu", {msgarg(-2147483649L), msgarg(4294967296UL)}, "-2147483649 4294967296"},
    {"%lld", {msgarg(-9000000000LL)}, "-9000000000"},
    {"%hd", {msgarg(65537)}, "1"},                       // h reads a short
    {"%u", {msgarg(-1)}, "4294967295"},                  // no length: an unsigned int
    {"%c%c", {msgarg('O'), msgarg('K')}, "OK"},
    {"%s", {msgarg("DL1ABC")}, "DL1ABC"},
    {"[%8s]", {msgarg("ab")}, "[      ab]"},
    {"[%-8s]", {msgarg("ab")}, "[ab      ]"},
    {"[%.2s]", {msgarg("abcdef")}, "[ab]"},
    {"100%% sure", {}, "100% sure"},
    {"%s has %d", {msgarg("box"), msgarg(3)}, "box has 3"},
    {"%s", {msgarg(static_cast<const char*>(nullptr))}, ""},
};

TEST(MsgFormat, FillsConversionsFromFittingValues) {
    for (const auto& c : conversions) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fmt(c.text, c.args), c.want);
    }
}

const format_case mismatches[] = {
    {"%s", {msgarg(5)}, "%s"},                           // a number for a text
    {"%d", {msgarg("x")}, "%d"},                         // a text for a number
    {"%d and %s", {msgarg("x")}, "%d and x"},            // the value waits for its kind
    {"%s %s %s", {msgarg("a")}, "a %s %s"},              // no values left
    {"%n%d", {msgarg(1)}, "%n1"},                        // %n is no conversion here
    {"%p %f %e %g", {msgarg(1)}, "%p %f %e %g"},
    {"%*d", {msgarg(3), msgarg(4)}, "%*d"},              // no width from the values
    {"%ls", {msgarg("w")}, "%ls"},
    {"%99999d", {msgarg(1)}, "%99999d"},                 // absurd widths are refused
    {"%.999s", {msgarg("a")}, "%.999s"},
    {"end %", {msgarg(1)}, "end %"},
    {"%-", {}, "%-"},
    {"%5%", {}, "%5%"},
    {"%hhd", {msgarg(1)}, "%hhd"},
};

TEST(MsgFormat, CopiesWhatDoesNotFit) {
    for (const auto& c : mismatches) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fmt(c.text, c.args), c.want);
    }
}

TEST(MsgFormat, DropsFlagsThatMeanNothingForTheLetter) {
    // '#' and '0' on a text, '+' on an unsigned: printf leaves these undefined.
    EXPECT_EQ(fmt("[%#05s]", {msgarg("ab")}), "[   ab]");
    EXPECT_EQ(fmt("[%+u]", {msgarg(3)}), "[3]");
    EXPECT_EQ(fmt("[%05c]", {msgarg('x')}), "[    x]");
}

TEST(MsgFormat, OutputIsBoundedAndReportsTheWholeLength) {
    char out[8];
    std::fill(std::begin(out), std::end(out), '\x7f');
    const msgarg args[] = {msgarg("abcdefghijkl"), msgarg(123456)};
    const int len = vm::msgformat(out, sizeof out, "%s-%d", args, 2);
    EXPECT_EQ(len, 19);
    EXPECT_STREQ(out, "abcdefg");
    EXPECT_EQ(vm::msgformat(nullptr, 0, "%s-%d", args, 2), 19);
    char one[1] = {'x'};
    EXPECT_EQ(vm::msgformat(one, 1, "abc", nullptr, 0), 3);
    EXPECT_EQ(one[0], 0);
    // A wide field cannot run past the buffer either.
    char small[16];
    const msgarg n[] = {msgarg(1)};
    EXPECT_EQ(vm::msgformat(small, sizeof small, "%255d", n, 1), 255);
    EXPECT_EQ(std::string(small), std::string(15, ' '));
}

TEST(MsgFormat, NullTextGivesNothing) {
    char out[4] = "xyz";
    EXPECT_EQ(vm::msgformat(out, sizeof out, nullptr, nullptr, 0), 0);
    EXPECT_STREQ(out, "");
}

} // namespace
