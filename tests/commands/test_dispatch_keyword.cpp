// The user command table under the abbreviation rule: which command a typed
// word runs, and what is left of the line for it.
#include "commands/cmdtable.h"
#include "commands/keyword.h"

#include <gtest/gtest.h>

#include <string>

namespace vm {
namespace {

struct lookup_case {
    const char* typed;
    int cmd;
    const char* rest;
};

const lookup_case cases[] = {
    // first in table order wins among equal prefixes
    {"S", C_SEND, ""},          {"R 5-", C_READ, "5-"},   {"RE", C_READ, ""},
    {"REP", C_REPLY, ""},       {"L", C_LIST, ""},        {"D", C_DIR, ""},
    {"C", C_CHECK, ""},         {"CH", C_CHECK, ""},      {"CHA", C_CHAT, ""},
    {"M", C_MSG, ""},           {"MD", C_MD2, ""},        {"F", C_FORWARD, ""},
    {"FI", C_FIND, ""},         {"FING", C_FINGER, ""},   {"U", C_USERS, ""},
    {"UNR", C_UNREAD, ""},      {"W", C_WRITE, ""},       {"WH", C_WHOAMI, ""},
    {"P", C_PATH, ""},          {"PI", C_PING, ""},       {"LO", C_LOG, ""},
    {"LOGO", C_LOGOUT, ""},     {"HE", C_HELP, ""},       {"HEA", C_HEADER, ""},
    {"Q", C_QUIT, ""},          {"T", C_TALK, ""},        {"TI", C_TIME, ""},
    {"DA", C_DATE, ""},         {"CHECKC", C_CHECKCOUNT, ""}, {"E", C_ERASE, ""},
    // a longer exact match beats the earlier shorter prefix
    {"SB all @ ww", C_SB, "all @ ww"}, {"SP dl1abc", C_SP, "dl1abc"}, {"CD", C_CD, ""},
    {"QT", C_QT, ""},           {"LT", C_LT, ""},         {"NH x", C_NH, "x"},
    // punctuation keywords
    {"?", C_QMARK, ""},         {"F>", C_FWDMODE, ""},    {"#OK#", C_OKMARK, ""},
    {"(BIN-RX):", C_BINRXP, ""}, {"<GP>:", C_GP, ""},     {"(WPP)", C_WPP, ""},
    // case, '=' and blanks
    {"dir -c", C_DIR, "-c"},    {"alter=x", C_ALTER, "=x"}, {"status   mem", C_STATUS, "mem"},
    // letters beyond a keyword make it fail
    {"SBX", C_NONE, "SBX"},     {"READX", C_NONE, "READX"}, {"XYZZY 1", C_NONE, "XYZZY 1"},
    {"", C_NONE, ""},
};

TEST(CommandTable, AbbreviationsPickTheRightCommand)
{
    for (const auto& c : cases) {
        const char* line = c.typed;
        EXPECT_EQ(findkeyword(cmdkeywords(), line, 0), c.cmd) << '"' << c.typed << '"';
        EXPECT_STREQ(line, c.rest) << '"' << c.typed << '"';
    }
}

TEST(CommandTable, HoldsTheNinetyNineKeywordsInOrder)
{
    const char* const* words = cmdkeywords();
    int n = 0;
    while (words[n]) ++n;
    EXPECT_EQ(n, 99);
    EXPECT_STREQ(cmdkeyword(1), "ALTER");
    EXPECT_STREQ(cmdkeyword(C_QUIT), "QUIT");
    EXPECT_EQ(C_QUIT, 22);
    EXPECT_EQ(C_WHOAMI, 51);
    EXPECT_EQ(C_TELL, 94);
    EXPECT_STREQ(cmdkeyword(99), "WLOG");
    EXPECT_STREQ(cmdkeyword(0), "");
    EXPECT_STREQ(cmdkeyword(100), "");
}

TEST(CommandTable, EveryKeywordFindsItself)
{
    // no keyword may be shadowed by another one
    for (int n = 1; n <= NCOMMANDS; ++n) {
        const char* line = cmdkeyword(n);
        EXPECT_EQ(findkeyword(cmdkeywords(), line, 0), n) << cmdkeyword(n);
    }
}

} // namespace
} // namespace vm
