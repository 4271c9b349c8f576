// Keyword lookup: abbreviations, table order and word ends.
#include "commands/keyword.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The head of the command table, and a few of its later words.
const char* const commands[] = {
    "ALTER", "DIR", "LIST", "SEND", "SA", "SB", "SP", "READ", "TALK", "WRITE",
    "WALL", "ERASE", "FORWARD", "TRANSFER", "REPLY", "HELP", "?", "HEADER", "#OK#", nullptr};

struct lookup_case {
    const char* input;
    int minlen;
    int number;        // 1-based, 0 none
    const char* rest;  // the line after findkeyword
};

const lookup_case cases[] = {
    {"S", 0, 4, ""},                 // the first S word is SEND
    {"SB", 0, 6, ""},                // an exact match beats the shorter prefix of SEND
    {"SBX", 0, 0, "SBX"},            // letters beyond the keyword make it fail
    {"sb all @ ww", 0, 6, "all @ ww"},
    {"R", 0, 8, ""},
    {"RE 5-", 0, 8, "5-"},
    {"REP", 0, 15, ""},
    {"L", 0, 3, ""},
    {"READX", 0, 0, "READX"},
    {"read   12", 0, 8, "12"},
    {"?", 0, 17, ""},
    {"#ok#", 0, 19, ""},
    {"dir=5", 0, 2, "=5"},           // '=' ends the word too
    {"di", 3, 0, "di"},              // shorter than the minimum
    {"dir", 3, 2, ""},
    {"", 0, 0, ""},
    {"  dir", 0, 0, "dir"},          // no word at the start: only the blanks go
    {"x", 0, 0, "x"},
};

TEST(Findkeyword, AbbreviationsFollowTableOrder)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const char* line = c.input;
        EXPECT_EQ(vm::findkeyword(commands, line, c.minlen), c.number);
        EXPECT_STREQ(line, c.rest);
    }
}

TEST(Findkeyword, MutableLineAdvancesLikeConstOne)
{
    char buf[] = "tra  DB0XYZ";
    char* line = buf;
    EXPECT_EQ(vm::findkeyword(commands, line, 0), 14);
    EXPECT_STREQ(line, "DB0XYZ");
}

TEST(KeywordLookup, ReportsMatchedLength)
{
    int len = -1;
    EXPECT_EQ(vm::keyword_lookup(commands, "heade x", 0, &len), 18);
    EXPECT_EQ(len, 5);
    EXPECT_EQ(vm::keyword_lookup(commands, "nothing", 0, &len), 0);
    EXPECT_EQ(len, 0);
}

} // namespace
