// "bulletin.vmr": the exact lines written, reading them back, the rules for
// odd lines, the 800-board limit and a save that cannot write.
#include "test_board_fixture.h"

#include <string>
#include <vector>

namespace vm {
namespace {

using test::BoardTest;

// The two comment lines that a save puts at the top of the file. The loader takes no board from
// them, so a file holding just this text counts as empty.
constexpr const char* HEADER = "; Velomar Bulletin Listfile\n;\n";

TEST_F(BoardTest, SaveWritesTheHeaderAndOneLinePerBoardInTableOrder)
{
    session([] {
        // The names come unsorted, but boards_are() sorts the table, which puts a sub-board right
        // behind its parent. The file depends on that order, because a sub-board's line carries
        // just its last part.
        boards_are({"DX 30 5", "ALL", "DX/CONTEST 60 2", "TMP 7 7", "ABCDEFGH", "ABCDEFGH/ABCDEFGH 100 10"});
        mbtreesave();
    });
    // The name column is nine wide, and a sub-board spends its first place on the blank that marks
    // its level. After another blank come the maximum and the minimum, each right-aligned in three
    // places, so "DX 30 5" ends in " 30   5".
    EXPECT_EQ(test::file("bulletin.vmr"), std::string(HEADER) +
                                              "abcdefgh  999   1\n"
                                              " abcdefgh 100  10\n"
                                              "all       999   1\n"
                                              "dx         30   5\n"
                                              " contest   60   2\n"
                                              "tmp         7   7\n");
}

TEST_F(BoardTest, SavedTreeLoadsBackFieldByField)
{
    // Static, because the lambda captures nothing and the checks after the session still need the
    // values.
    static std::string before, after;
    static int taken;
    session([] {
        boards_are({"DX 30 5", "ALL", "DX/CONTEST 60 2", "DL 999 0", "DL/LOCAL 14 14"});
        before = dump();
        mbtreesave();
        cleartree();
        taken = mbtreeload();
        // The dump lists the boards in table order, so the loaded table is sorted like the first
        // one before the two texts are compared.
        sorttree();
        after = dump();
        // findboard() counts from 1, hence the - 1. The leaf is the offset of the last part in the
        // full name: 3 in "DX/CONTEST", 0 for a top-level board.
        EXPECT_EQ(boards[findboard("DX/CONTEST") - 1].leaf, 3);
        EXPECT_EQ(boards[findboard("DX") - 1].leaf, 0);
        EXPECT_EQ(boards[findboard("DX") - 1].newest, 0);
    });
    EXPECT_EQ(taken, 5);
    EXPECT_EQ(after, before);
}

TEST_F(BoardTest, EverySaveKeepsThePreviousFileAsBak)
{
    session([] {
        boards_are({"ALL"});
        mbtreesave();
        // addtree() takes the minimum before the maximum, the reverse of the file and of
        // boards_are(). DX is appended behind ALL, so the table stays in order without another
        // sort.
        addtree("DX", 1, 999);
        mbtreesave();
    });
    EXPECT_EQ(test::file("bulletin.bak"), std::string(HEADER) + "all       999   1\n");
    EXPECT_EQ(test::file("bulletin.vmr"), std::string(HEADER) + "all       999   1\n" + "dx        999   1\n");
    EXPECT_FALSE(exists("bulletin.$$$"));
}

struct load_case {
    const char* what;
    const char* file;
    const char* table;      // after loading and sorting
    const char* trace;      // expected in the trace, or ""
};

// Loading reads the maximum first. A missing or zero maximum becomes 999, and a missing minimum
// ends up as high as the maximum, not at the 1 that boards_are() uses. In the row with two
// "contest" lines the first one wins, so DL is left without a sub-board. Expected tables are in
// sorted order, not in file order.
const load_case load_cases[] = {
    {"two leading blanks are corrupt", "dx 30 5\n  deep 10 1\nall\n", "ALL 999/999, DX 30/5",
     "bulletin.vmr corrupt line: DEEP"},
    {"no numbers give 999 and 999", "nonum\n", "NONUM 999/999", ""},
    {"0 and 5 give 999 and 5", "zero 0 5\n", "ZERO 999/5", ""},
    {"a minimum above the maximum is cut", "short 20 50\n", "SHORT 20/20", ""},
    {"1000 and more become 999", "big 5000 123456789012345\n", "BIG 999/999", ""},
    {"a minimum of 0 is kept", "keep 10 0\n", "KEEP 10/0", ""},
    {"a second line with the same leaf is skipped", "dx 30 5\n contest 9 1\ndl 20 1\n contest 8 1\n",
     "DL 20/1, DX 30/5, DX/CONTEST 9/1", ""},
    {"level 1 before any top-level board is top level", " sub 10 1\n", "SUB 10/1", ""},
    {"a long name is cut to 8", "abcdefghijk 10 1\n", "ABCDEFGH 10/1", ""},
    {"comments, blank lines and CR LF", "; c\n;\r\n\r\ndx 30 5\r\n contest 60 2\r\n",
     "DX 30/5, DX/CONTEST 60/2", ""},
    {"sub-boards join the whole previous top-level name", "dx-news 10 1\n old 5 1\n",
     "DX-NEWS 10/1, DX-NEWS/OLD 5/1", ""},
    {"sub-board after a sub-board joins the top level", "dx\n a\n b\n", "DX 999/999, DX/A 999/999, DX/B 999/999", ""},
    {"a name with dots is refused", "..\n", "", "bulletin.vmr corrupt line: .."},
    {"a name starting with a dot is refused", ".hidden 10 1\nall\n", "ALL 999/999",
     "bulletin.vmr corrupt line: .HIDDEN"},
    {"a backslash is refused", "a\\b 10 1\n", "", "bulletin.vmr corrupt line: A\\B"},
    {"commas and blanks before the numbers", "dx ,, 30,5\n", "DX 30/5", ""},
};

class LoadCases : public BoardTest, public ::testing::WithParamInterface<load_case> {};

TEST_P(LoadCases, LineRules)
{
    const load_case& c = GetParam();
    put("bulletin.vmr", c.file);
    static std::string table;
    session([] {
        mbtreeload();
        sorttree();
        table = dump();
    });
    EXPECT_EQ(table, c.table) << c.what;
    // A case without an expected trace must leave no "#S" entry at all. That separates lines which
    // are quietly corrected or skipped from those reported as corrupt.
    if (c.trace[0]) {
        EXPECT_NE(traces().find(c.trace), std::string::npos) << c.what;
    } else {
        EXPECT_EQ(traces().find("#S"), std::string::npos) << c.what << traces();
    }
}

INSTANTIATE_TEST_SUITE_P(Board, LoadCases, ::testing::ValuesIn(load_cases));

TEST_F(BoardTest, LoadKeepsAllEightHundredBoardsAndTracesTheNext)
{
    std::string text = HEADER;
    // The loop runs up to and including MAXBOARDS, which makes 801 names from b1000 to b1800. They
    // rise in file order, so b1799 is number 800 even without a sort, and b1800 is the one left
    // out.
    for (int i = 0; i <= MAXBOARDS; ++i) text += "b" + std::to_string(1000 + i) + " 10 1\n";
    put("bulletin.vmr", text);
    static int taken;
    session([] { taken = mbtreeload(); });
    EXPECT_EQ(taken, MAXBOARDS);
    EXPECT_EQ(boardcount, MAXBOARDS);
    EXPECT_EQ(findboard("B1799"), 800);
    EXPECT_EQ(findboard("B1800"), 0);
    EXPECT_EQ(test::count_of(traces(), "too many directories"), 1);
}

TEST_F(BoardTest, MissingOrEmptyFileTakesNothing)
{
    static int missing, empty;
    session([] {
        // This load has to come before put() creates the file, or the missing case would not be
        // tested.
        missing = mbtreeload();
        put("bulletin.vmr", HEADER);
        empty = mbtreeload();
    });
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(empty, 0);
}

TEST_F(BoardTest, SaveThatCannotWriteLeavesTheFileAlone)
{
    const std::string old = std::string(HEADER) + "all       999   1\n";
    put("bulletin.vmr", old);
    // A directory that already has the temporary file's name makes opening it for writing fail,
    // before the real file is touched.
    dir("bulletin.$$$");            // the temporary file cannot be opened
    session([] {
        boards_are({"ALL", "DX"});
        mbtreesave();
    });
    EXPECT_EQ(test::file("bulletin.vmr"), old);
    EXPECT_NE(traces().find("fopen bulletin.$$$ errno="), std::string::npos);
    EXPECT_EQ(boardcount, 2);        // the table keeps the change
}

} // namespace
} // namespace vm
