// Building the board tree at start-up: from "bulletin.vmr" when it holds
// boards, else from the directories below the info path, where stray
// directories are traced and skipped instead of stopping the box.
#include "test_board_fixture.h"

#include <string>

namespace vm {
namespace {

using test::BoardTest;

TEST_F(BoardTest, TreeFromDirectoriesIsSortedAndSaved)
{
    dir("info/dx/contest");
    dir("info/dx/cluster");
    dir("info/all");
    dir("info/.hidden");
    put("info/dx/list.vmr", "");      // files are no boards
    put("info/readme", "x");
    static std::string said;
    session([] {
        // Called through the hook rather than directly, which also proves that install_boards()
        // put it there. The scan gives each board the default lifetimes 999 and 1 and writes the
        // list file, so a later start can load from that.
        mbstart_hooks.readtree();       // installed by install_boards
        said = out();
    });
    EXPECT_EQ(dump(), "ALL 999/1, DX 999/1, DX/CLUSTER 999/1, DX/CONTEST 999/1");
    EXPECT_EQ(test::file("bulletin.vmr"), "; Velomar Bulletin Listfile\n;\n"
                                          "all       999   1\n"
                                          "dx        999   1\n"
                                          " cluster  999   1\n"
                                          " contest  999   1\n");
    EXPECT_NE(traces().find("4 bulletins"), std::string::npos);
    EXPECT_NE(said.find("4 boards."), std::string::npos);
}

TEST_F(BoardTest, FileWithBoardsWinsOverDirectories)
{
    // This directory must not show up in the table: the two sources are not merged, and one board
    // in the file is enough to keep the scan from adding others.
    dir("info/onlydir");
    put("bulletin.vmr", "; Velomar Bulletin Listfile\n;\nall        30   2\n");
    session([] { readtree(par.infopath); });
    EXPECT_EQ(dump(), "ALL 30/2");
}

TEST_F(BoardTest, ReadingAgainStartsFromAnEmptyTable)
{
    dir("info/all");
    session([] {
        // The first call scans the directories and saves "bulletin.vmr"; the second then finds
        // boards in that file. Without clearing the table in between, ALL could be entered twice.
        readtree(par.infopath);
        readtree(par.infopath);
    });
    EXPECT_EQ(dump(), "ALL 999/1");
}

struct odd_dir {
    const char* path;
    const char* trace;
};

// The loader cuts a long name to eight characters, but the scan drops such a directory whole.
// Upper case counts as odd too, since directories carry the lower-case form of the board name.
const odd_dir odd_dirs[] = {
    {"info/averylongname", "name too long: info/averylongname"},
    {"info/dx/toolongsub", "name too long: info/dx/toolongsub"},
    {"info/a blank", "odd name: info/a blank"},
    {"info/Upper", "odd name: info/Upper"},
    {"info/a:b", "odd name: info/a:b"},
    {"info/star*", "odd name: info/star*"},
    {"info/dx/a\\b", "odd name: info/dx/a\\b"},
};

class OddDirectories : public BoardTest, public ::testing::WithParamInterface<odd_dir> {};

TEST_P(OddDirectories, AreTracedAndSkipped)
{
    dir("info/dx");
    // A regular neighbour of the odd directory. Its presence in the result shows that the scan
    // skips one entry and does not give up.
    dir("info/zz");
    dir(GetParam().path);
    session([] { readtree(par.infopath); });
    EXPECT_EQ(dump(), "DX 999/1, ZZ 999/1");
    EXPECT_NE(traces().find(GetParam().trace), std::string::npos) << traces();
}

INSTANTIATE_TEST_SUITE_P(Board, OddDirectories, ::testing::ValuesIn(odd_dirs));

TEST_F(BoardTest, DirectoriesBelowSubBoardsAreNoBoards)
{
    dir("info/dx/contest/old");
    session([] { readtree(par.infopath); });
    EXPECT_EQ(dump(), "DX 999/1, DX/CONTEST 999/1");
}

TEST_F(BoardTest, ScanKeepsEightHundredBoardsAndGoesOn)
{
    // One directory more than the table holds, 801 in all. The order in which a directory is read
    // is not fixed, so the checks look at the count and the traces and not at which board was left
    // out.
    for (int i = 0; i <= MAXBOARDS; ++i) dir("info/b" + std::to_string(1000 + i));
    static int after;
    session([] {
        readtree(par.infopath);
        after = boardcount;
    });
    EXPECT_EQ(after, MAXBOARDS);
    EXPECT_EQ(test::count_of(traces(), "too many boards"), 1);
    EXPECT_NE(traces().find("800 bulletins"), std::string::npos);
}

} // namespace
} // namespace vm
