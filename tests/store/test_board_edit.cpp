// Creating, removing and moving boards: result codes, names that would build
// paths outside the info path, the 800-board limit, and moves that are all
// or nothing.
#include "test_board_fixture.h"

#include "kernel/sema.h"

#include <string>

namespace vm {
namespace {

using test::BoardTest;

// Drives mkboard, rmboard and mvboard and checks the result code, the board table in memory and
// the files on disk after the call. A test usually sets the table with boards_are inside session,
// makes the call there and compares afterwards. The lambdas given to session capture nothing, so
// arguments and results cross over in statics or through GetParam. A refused creation or move must
// leave the table and the directories as they were, and a missing bulletin.vmr shows that no table
// was saved.
struct mk_case {
    const char* parent;
    const char* leaf;
    int force;
    int result;
    const char* created;      // full name expected in the table afterwards, or ""
};

// Result 0 is created, 1 an unknown parent, 3 a name in use or a call sign, 4 a name or parent
// that is not allowed; ABCDEFGHI fails with its nine characters. force lifts the check of the leaf
// against other boards, but not that of the full name.
const mk_case mk_cases[] = {
    {"", "NEWS", 0, 0, "NEWS"},
    {"/", "news", 0, 0, "NEWS"},
    {"dx", "dxpedit", 0, 0, "DX/DXPEDIT"},
    {"NOPE", "X1", 0, 1, ""},
    {"DX", "ALL", 0, 3, ""},                  // the leaf names a board
    {"DX", "ALL", 1, 0, "DX/ALL"},            // unless forced
    {"", "DL1ABC", 0, 3, ""},                 // a call sign
    {"DX", "CONTEST", 1, 3, ""},              // the full name exists
    {"", "", 0, 4, ""},
    {"", "/X", 0, 4, ""},
    {"", "ABCDEFGHI", 0, 4, ""},
    {"ABCDEFGHIJKLMNOPQRSTU", "X1", 0, 4, ""},
    {"DX/CONTEST", "X1", 0, 4, ""},           // no third level
    {"", "..", 0, 4, ""},
    {"", "A..B", 0, 4, ""},
    {"", ".HIDDEN", 0, 4, ""},
    {"", "A\\B", 0, 4, ""},
    {"", "A B", 0, 4, ""},
    {"", "A*", 0, 4, ""},
    {"DX", "../../X", 0, 4, ""},
    {"", "C:X", 0, 4, ""},
    {"../..", "X1", 0, 4, ""},                // only top-level boards are parents
};

class MkBoard : public BoardTest, public ::testing::WithParamInterface<mk_case> {};

TEST_P(MkBoard, ResultAndTable)
{
    const mk_case& c = GetParam();
    static int result, before, after;
    static std::string saved;
    session([] {
        const mk_case& c = GetParam();
        boards_are({"ALL", "DX", "DX/CONTEST"});
        before = boardcount;
        result = mkboard(c.parent, c.leaf, c.force);
        after = boardcount;
    });
    EXPECT_EQ(result, c.result) << c.parent << " " << c.leaf;
    if (c.created[0]) {
        EXPECT_EQ(after, before + 1);
        EXPECT_NE(findboard(c.created), 0);
        // findboard counts from 1 and gives 0 for an unknown name, hence the - 1 for the index.
        EXPECT_EQ(boards[findboard(c.created) - 1].maxlife, 999);
        EXPECT_EQ(boards[findboard(c.created) - 1].minlife, 1);
        EXPECT_TRUE(exists("bulletin.vmr"));
    } else {
        EXPECT_EQ(after, before);
        EXPECT_FALSE(exists("bulletin.vmr"));
    }
    EXPECT_FALSE(exists("info"));             // the directory comes with the first message
}

INSTANTIATE_TEST_SUITE_P(Board, MkBoard, ::testing::ValuesIn(mk_cases));

TEST_F(BoardTest, NewBoardGetsInfolifeAndShiftsTheNumbersAfterIt)
{
    par.infolife = 30;
    static int result;
    session([] {
        boards_are({"ALL", "DX", "ZZ"});
        // Board numbers are places in the sorted table. NEWS goes in at 3 and pushes ZZ to 4, so a
        // number kept from before a change may mean another board.
        EXPECT_EQ(findboard("DX"), 2);
        EXPECT_EQ(findboard("ZZ"), 3);
        result = mkboard("", "NEWS", 0);
        EXPECT_EQ(findboard("ALL"), 1);
        EXPECT_EQ(findboard("DX"), 2);
        EXPECT_EQ(findboard("NEWS"), 3);
        EXPECT_EQ(findboard("ZZ"), 4);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dump(), "ALL 999/1, DX 999/1, NEWS 30/1, ZZ 999/1");
}

TEST_F(BoardTest, FullTableRefusesTheNextBoard)
{
    static int result;
    session([] {
        // Fills the table to exactly MAXBOARDS without going through mkboard, so the next board is
        // the first one over the limit.
        for (int i = 0; i < MAXBOARDS; ++i) addtree(("B" + std::to_string(1000 + i)).c_str(), 1, 999);
        sorttree();
        result = mkboard("", "ONEMORE", 0);
    });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(boardcount, MAXBOARDS);
    EXPECT_NE(traces().find("too many boards ONEMORE"), std::string::npos);
}

struct rm_case {
    const char* name;
    const char* entry;        // a file put into the board's directory first, or ""
    int result;
};

// Result 1 is an unknown name, 2 a board that still holds something: a file in its directory or a
// board below it. Upper and lower case are the same.
const rm_case rm_cases[] = {
    {"NOPE", "", 1},
    {"DX/CONTEST", "info/dx/contest/list.vmr", 2},
    {"DX", "", 2},                                  // DX/CONTEST is below it
    {"DL", "info/dl/.keep", 0},                     // dot entries do not count
    {"dl", "", 0},
    {"DX/CONTEST", "", 0},
    {"CONTEST", "", 1},                             // full names only
};

class RmBoard : public BoardTest, public ::testing::WithParamInterface<rm_case> {};

TEST_P(RmBoard, ResultAndTable)
{
    const rm_case& c = GetParam();
    dir("info/dl");
    dir("info/dx/contest");
    if (c.entry[0]) put(c.entry, "x");
    static int result;
    session([] {
        boards_are({"ALL", "DL", "DX", "DX/CONTEST"});
        result = rmboard(GetParam().name);
    });
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(boardcount, c.result ? 4 : 3);
    if (!c.result) {
        EXPECT_EQ(findboard(c.name), 0);
        // Two lines come before the list, and each of the three boards left has one.
        EXPECT_EQ(test::count_of(test::file("bulletin.vmr"), "\n"), 2 + 3);
    }
    EXPECT_TRUE(exists("info/dl"));                 // an emptied directory stays
}

INSTANTIATE_TEST_SUITE_P(Board, RmBoard, ::testing::ValuesIn(rm_cases));

// ---- mvboard --------------------------------------------------------------------------

class MvBoard : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        // The source holds an index, two messages and a dot file. DL has a directory but no
        // contest in it, so mvboard has to make the target itself.
        put("info/dx/contest/list.vmr", "index");
        put("info/dx/contest/abc1234", "mail one");
        put("info/dx/contest/abd5678", "mail two");
        put("info/dx/contest/.keep", "");
        dir("info/dl");
    }
    static int move(const char* oldparent, const char* leaf, const char* newparent)
    {
        static int result;
        static const char *op, *l, *np;
        op = oldparent;
        l = leaf;
        np = newparent;
        session([] {
            // The unusual lifetimes show what happened to the entry: CONTEST has 60/2 here and
            // 999/1 after a move, while a refused or undone move must leave 60/2.
            boards_are({"ALL", "DL", "DX 30 5", "DX/CONTEST 60 2"});
            result = mvboard(op, l, np);
        });
        return result;
    }
    static void sources_intact()
    {
        EXPECT_EQ(test::file("info/dx/contest/list.vmr"), "index");
        EXPECT_EQ(test::file("info/dx/contest/abc1234"), "mail one");
        EXPECT_EQ(test::file("info/dx/contest/abd5678"), "mail two");
    }
};

TEST_F(MvBoard, MovesTheMessagesAndTheIndex)
{
    EXPECT_EQ(move("DX", "contest", "dl"), 0);
    EXPECT_EQ(dump(), "ALL 999/1, DL 999/1, DL/CONTEST 999/1, DX 30/5");
    EXPECT_EQ(test::file("info/dl/contest/list.vmr"), "index");
    EXPECT_EQ(test::file("info/dl/contest/abc1234"), "mail one");
    EXPECT_EQ(test::file("info/dl/contest/abd5678"), "mail two");
    EXPECT_FALSE(exists("info/dx/contest/abc1234"));
    // The text runs from dl to dx without a gap, which proves that contest stands directly under
    // its new parent, set in by one blank.
    EXPECT_NE(test::file("bulletin.vmr").find("dl        999   1\n contest  999   1\ndx"), std::string::npos);
}

TEST_F(MvBoard, SubBoardToTopLevel)
{
    EXPECT_EQ(move("DX", "CONTEST", "/"), 0);
    EXPECT_EQ(dump(), "ALL 999/1, CONTEST 999/1, DL 999/1, DX 30/5");
    EXPECT_EQ(test::file("info/contest/abc1234"), "mail one");
}

struct mv_refused {
    const char* oldparent;
    const char* leaf;
    const char* newparent;
    int result;
};

// Result 1 is an unknown new parent, 3 a full name that is already in the table, 4 a source that
// is unknown or may not move, or a target that is not a top-level board. DX/CONTEST moved to DX
// would be DX/CONTEST again, so it gives 3.
const mv_refused mv_refusals[] = {
    {"DX", "NOPE", "DL", 4},          // no such board
    {"/", "CONTEST", "DL", 4},        // it is DX/CONTEST
    {"DX", "CONTEST", "NOPE", 1},     // no such parent
    {"DX", "CONTEST", "DX", 3},       // onto itself
    {"/", "DX", "DL", 4},             // DX has sub-boards: they stay where they are
    {"/", "DL", "DL", 4},             // into itself
    {"DX", "CONTEST", "../..", 4},
    {"DX", "CONTEST", "DX/CONTEST", 4},
};

class MvRefused : public MvBoard, public ::testing::WithParamInterface<mv_refused> {};

TEST_P(MvRefused, ChangesNothing)
{
    const mv_refused& c = GetParam();
    EXPECT_EQ(move(c.oldparent, c.leaf, c.newparent), c.result);
    EXPECT_EQ(dump(), "ALL 999/1, DL 999/1, DX 30/5, DX/CONTEST 60/2");
    sources_intact();
    EXPECT_FALSE(exists("info/dl/contest"));
    EXPECT_FALSE(exists("info/dl/dx"));
    EXPECT_FALSE(exists("bulletin.vmr"));
}

INSTANTIATE_TEST_SUITE_P(Board, MvRefused, ::testing::ValuesIn(mv_refusals));

TEST_F(MvBoard, FailedRenameMovesEverythingBackAndReportsIt)
{
    // Enough files that some are moved before the one that fails.
    for (int i = 0; i < 20; ++i) put("info/dx/contest/m" + std::to_string(100000 + i), std::to_string(i));
    // The order in which a directory is listed is not fixed, so README can turn up anywhere among
    // the messages. Those renamed before it have to come back.
    put("info/dx/contest/README", "a name the box cannot address");
    EXPECT_EQ(move("DX", "CONTEST", "DL"), 5);
    EXPECT_EQ(dump(), "ALL 999/1, DL 999/1, DX 30/5, DX/CONTEST 60/2");
    sources_intact();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(test::file("info/dx/contest/m" + std::to_string(100000 + i)), std::to_string(i));
    EXPECT_TRUE(exists("info/dx/contest/README"));
    // Undoing the move also takes away the target directory made for it.
    EXPECT_FALSE(exists("info/dl/contest"));
    EXPECT_NE(traces().find("#S mvboard: rename"), std::string::npos);
}

TEST_F(MvBoard, NeverOverwritesAFileAtTheTarget)
{
    // A POSIX rename silently replaces an existing file, so mvboard has to notice this one itself
    // or the older mail would be lost.
    put("info/dl/contest/abd5678", "older mail");
    EXPECT_EQ(move("DX", "CONTEST", "DL"), 5);
    EXPECT_EQ(dump(), "ALL 999/1, DL 999/1, DX 30/5, DX/CONTEST 60/2");
    sources_intact();
    EXPECT_EQ(test::file("info/dl/contest/abd5678"), "older mail");
    // Files moved before the clash are back at the source, and the target keeps just the one it
    // had.
    EXPECT_FALSE(exists("info/dl/contest/abc1234"));
    EXPECT_FALSE(exists("info/dl/contest/list.vmr"));
}

TEST_F(MvBoard, BoardWithoutDirectoryMovesInTheTable)
{
    // A board has no directory until its first message arrives, so a missing one is a normal state
    // and not a failed move.
    std::filesystem::remove_all("info/dx/contest");
    EXPECT_EQ(move("DX", "CONTEST", "DL"), 0);
    EXPECT_EQ(dump(), "ALL 999/1, DL 999/1, DL/CONTEST 999/1, DX 30/5");
}

TEST_F(MvBoard, ReleasesTheBoardLock)
{
    static int relock;
    session([] {
        boards_are({"ALL", "DL", "DX", "DX/CONTEST"});
        mvboard("DX", "CONTEST", "DL");
        // The lock goes by the leaf name alone. Getting it straight after the move shows that
        // mvboard has let it go.
        relock = semalock("CONTEST");
        semaunlock("CONTEST");
    });
    EXPECT_EQ(relock, 1);
}

} // namespace
} // namespace vm
