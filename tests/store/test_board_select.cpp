// Choosing a board or a mailbox by name (the lifetimes and paths it leaves in
// the session), completing abbreviated names, CD through the dispatcher and
// the STATUS LIMITS report.
#include "test_board_fixture.h"

#include "commands/dispatch.h"

#include <string>

namespace vm {
namespace {

using test::BoardTest;

// One call of selectboard() and the session fields expected after it. `sysop` is passed as an
// argument, while `fwdmode` is set in the session beforehand.
struct select_case {
    const char* name;
    int sysop;
    int fwdmode;
    int result;               // -9: the number of `fullboard`
    const char* boardpath;
    const char* mailboard;
    const char* fullboard;
    int boardlife, boardminlife, userboard;
};

// Stands for "whatever number the board has in the sorted table", so the rows need not repeat
// positions. Real board numbers are positive and cannot collide with it.
constexpr int NUMBER = -9;

// A path is matched by its last part, so "OTHER/CONTEST" still reaches DX/CONTEST, and a name is
// cut to eight characters. The one-letter board is found with sysop rights or in forward mode;
// otherwise the result is 0. A mailbox gives -2 or -1 and takes its lifetime from par.userlife. On
// 0 the three strings are emptied, but lifetimes and userboard keep their old values, here -1, -1
// and 9.
const select_case select_cases[] = {
    {"dx", 0, 0, NUMBER, "info/dx", "DX", "DX", 30, 5, 0},
    {"CONTEST", 0, 0, NUMBER, "info/dx/contest", "CONTEST", "DX/CONTEST", 60, 2, 0},
    {"DX/CONTEST", 0, 0, NUMBER, "info/dx/contest", "CONTEST", "DX/CONTEST", 60, 2, 0},
    {"OTHER/CONTEST", 0, 0, NUMBER, "info/dx/contest", "CONTEST", "DX/CONTEST", 60, 2, 0},
    {"dx   ", 0, 0, NUMBER, "info/dx", "DX", "DX", 30, 5, 0},
    {"ABCDEFGHXYZ", 0, 0, NUMBER, "info/abcdefgh", "ABCDEFGH", "ABCDEFGH", 999, 1, 0},
    {"X", 0, 0, 0, "", "", "", -1, -1, 9},
    {"X", 1, 0, NUMBER, "info/x", "X", "X", 999, 1, 0},
    {"x", 0, 1, NUMBER, "info/x", "X", "X", 999, 1, 0},
    {"dl1abc", 0, 0, -2, "user/dl1abc", "DL1ABC", "DL1ABC", 100, 0, 1},
    {"DL2XYZ", 0, 0, -1, "user/dl2xyz", "DL2XYZ", "DL2XYZ", 100, 0, 1},
    {"NOPE", 1, 0, 0, "", "", "", -1, -1, 9},
    {"", 1, 0, 0, "", "", "", -1, -1, 9},
};

class SelectBoard : public BoardTest, public ::testing::WithParamInterface<select_case> {};

TEST_P(SelectBoard, ResultAndSessionFields)
{
    const select_case& c = GetParam();
    par.userlife = 100;
    dir("user/dl1abc");
    static int result, number;
    static session_t seen;
    session([] {
        const select_case& c = GetParam();
        boards_are({"ALL", "DX 30 5", "DX/CONTEST 60 2", "X", "ABCDEFGH"});
        session_t* s = cursession();
        // Start values that no successful choice would leave behind. They show which fields
        // selectboard() writes and which it leaves as they were.
        std::strcpy(s->boardpath, "stale");
        std::strcpy(s->mailboard, "stale");
        std::strcpy(s->fullboard, "stale");
        s->boardlife = s->boardminlife = -1;
        s->userboard = 9;
        s->fwdmode = std::int16_t(c.fwdmode);
        result = selectboard(c.name, c.sysop);
        // Looked up from the name the call left in the session, which ties the returned number to
        // the chosen board.
        number = findboard(s->fullboard);
        seen = *s;
    });
    EXPECT_EQ(result, c.result == NUMBER ? number : c.result) << c.name;
    // Without this check a board that was not found would pass unnoticed, as both numbers would be
    // 0.
    if (c.result == NUMBER) {
        EXPECT_GT(result, 0);
    }
    EXPECT_STREQ(seen.boardpath, c.boardpath);
    EXPECT_STREQ(seen.mailboard, c.mailboard);
    EXPECT_STREQ(seen.fullboard, c.fullboard);
    EXPECT_EQ(seen.boardlife, c.boardlife);
    EXPECT_EQ(seen.boardminlife, c.boardminlife);
    EXPECT_EQ(seen.userboard, c.userboard);
}

INSTANTIATE_TEST_SUITE_P(Board, SelectBoard, ::testing::ValuesIn(select_cases));

TEST_F(BoardTest, SameLastPartReachesOnlyTheFirstBoard)
{
    static int result;
    session([] {
        // Sorted, the table is DL, DL/NEWS, DX, DX/NEWS. The search goes by the last part, NEWS,
        // and stops at the first match, number 2, even though the full path names the other board.
        boards_are({"DL/NEWS", "DX/NEWS", "DL", "DX"});
        result = selectboard("DX/NEWS", 0);
        EXPECT_STREQ(cursession()->fullboard, "DL/NEWS");
    });
    EXPECT_EQ(result, 2);
}

struct complete_case {
    const char* name;
    const char* result;
    bool ambiguous;
};

// "DX" fits both DXNEWS and DXCLUSTER, so the name is emptied and message 169 appears. "NE" also
// fits two boards, but both end in NEWS, which leaves one possible answer. A single letter, a call
// and a name without a match come back unchanged.
const complete_case complete_cases[] = {
    {"DX", "", true},
    {"DXN", "DXNEWS", false},
    {"dxc", "DXCLUSTER", false},
    {"ALL", "ALL", false},
    {"all", "all", false},              // an exact name stays as given
    {"AL", "ALL", false},
    {"CONT", "CONTEST", false},         // the last part of a sub-board
    {"NE", "NEWS", false},              // two boards, one last part
    {"D", "D", false},
    {"DL1ABC", "DL1ABC", false},
    {"ZZ", "ZZ", false},
    {"", "", false},
};

class CompleteBoard : public BoardTest, public ::testing::WithParamInterface<complete_case> {};

TEST_P(CompleteBoard, ExpandsUniqueAbbreviations)
{
    const complete_case& c = GetParam();
    // completeboard() writes the longer name into the caller's buffer, so this needs room for the
    // expansion and not just for the abbreviation.
    static char name[20];
    static std::string said;
    session([] {
        boards_are({"ALL", "DXNEWS", "DXCLUSTER", "DL", "DL/CONTEST", "DL/NEWS", "DB/NEWS", "DB"});
        std::strcpy(name, GetParam().name);
        completeboard(name);
        said = out();
    });
    EXPECT_STREQ(name, c.result) << c.name;
    EXPECT_EQ(said.find("[169]") != std::string::npos, c.ambiguous) << c.name << " " << said;
}

INSTANTIATE_TEST_SUITE_P(Board, CompleteBoard, ::testing::ValuesIn(complete_cases));

TEST_F(BoardTest, CdCompletesAndSelectsThroughTheHooks)
{
    static std::string board, said;
    session([] {
        boards_are({"ALL", "DXNEWS", "DXCLUSTER"});
        mbcommand("CD DXN", 1);
        // Taken before the second CD, so it shows what the completed abbreviation selected. The
        // name that fails is quoted back in message 87.
        board = cursession()->board;
        mbcommand("CD NOPE", 1);
        said = out();
    });
    EXPECT_EQ(board, "DXNEWS");
    EXPECT_NE(said.find("[87:NOPE]"), std::string::npos) << said;
}

TEST_F(BoardTest, StatusLimitsReportsTheTableSizes)
{
    // The report derives these counts from file sizes: 5 bids at 34 bytes each and 3 check list
    // records at 128. Of the directories below "user", the one starting with a dot is left out,
    // which gives 2.
    put("bids2.vmr", std::string(34 * 5, '\0'));
    put("check.vmr", std::string(128 * 3, ' '));
    dir("user/dl1abc");
    dir("user/dl2xyz");
    dir("user/.old");
    limits_hooks.convcount = [] { return 7u; };
    par.maxbids = 1000;
    static std::string said;
    session([] {
        boards_are({"ALL", "DX", "DX/CONTEST"});
        clear();
        mbcommand("STATUS LIMITS", 1);
        said = out();
    });
    EXPECT_NE(said.find("Item          Current      Limit\n"), std::string::npos) << said;
    // The blanks inside each row are part of the match and so fix the columns. Where the text
    // stops after the label or the current value, the rest of the row is not checked.
    for (const char* row : {"boardnames         3         800", "convert            7        1000",
                            "fwdpartners        0          24", "fwddest            0         250",
                            "fwddestlen         0        3000", "h-addrs            0       65535",
                            "bids               5       11000", "infomails          3 ",
                            "u-mailcalls        2        2000", "languages   "})
        EXPECT_NE(said.find(row), std::string::npos) << row << "\n" << said;
    EXPECT_NE(said.find("users       "), std::string::npos);
    EXPECT_NE(said.find("         -"), std::string::npos);
}

} // namespace
} // namespace vm
