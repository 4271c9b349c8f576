// The semaphore table outside tasks: mode numbers, the holds that let an open
// go ahead or refuse it, releases, and the fold of names to one semaphore.
// Without a current task nothing can wait, so every "would wait" is a refusal.
#include "kernel/sema.h"
#include "kernel/trace.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The semaphore table is shared by the whole process, so it is reset on both sides of each test.
// Many tests expect fixed indexes, such as 0 for the first name, and a hold left behind by an
// earlier test would shift them or cause a refusal.
class SemaTable : public ::testing::Test {
protected:
    void SetUp() override { vm::sema_init(); }
    void TearDown() override { vm::sema_init(); }
};

struct mode_case {
    const char* mode;
    int number;
};

// The first letter picks short or long holds and the second picks read, append or write. A '+'
// turns a read into a write, so "srb" gives M_RD but "sr+b" gives M_WR, while "sa+b" remains an
// append. The 'b' and 't' endings do not change the number.
constexpr mode_case mode_cases[] = {
    {"sr", vm::M_RD},   {"srb", vm::M_RD},   {"srt", vm::M_RD},
    {"lr", vm::M_LRD},  {"lrb", vm::M_LRD},  {"lrt", vm::M_LRD},
    {"sa", vm::M_AP},   {"sab", vm::M_AP},   {"sat", vm::M_AP},   {"sa+b", vm::M_AP},
    {"la", vm::M_LAP},  {"lab", vm::M_LAP},  {"lat", vm::M_LAP},
    {"sw", vm::M_WR},   {"swb", vm::M_WR},   {"sw+", vm::M_WR},   {"sw+b", vm::M_WR},
    {"swt", vm::M_WR},  {"sr+", vm::M_WR},   {"sr+b", vm::M_WR},
    {"srb+", vm::M_WR},  // an update, whatever the position of '+'
    {"lw", vm::M_LWR},  {"lwb", vm::M_LWR},  {"lw+", vm::M_LWR},  {"lw+b", vm::M_LWR},
    {"lr+", vm::M_LWR}, {"lr+b", vm::M_LWR},
};

TEST_F(SemaTable, ModeStringsGiveTheirModeNumber) {
    for (const auto& c : mode_cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(vm::s_fmode(c.mode), c.number);
    }
}

TEST_F(SemaTable, ModeNamesOfListings) {
    const char* names[] = {"Rd", "LRd", "Ap", "LAp", "Wr", "LWr"};
    // The loop index is itself the mode number, so this pins the numbering 0 to 5 as well as the
    // names. Number 4 is "Wr", which is why releasing M_WR is traced as "mode 4" further down.
    for (int m = 0; m < 6; ++m) EXPECT_STREQ(vm::semamodename(m), names[m]);
}

using SemaTableDeathTest = SemaTable;

TEST_F(SemaTableDeathTest, MalformedModeStopsTheBox) {
    for (const char* bad : {"", "r", "rb", "xrb", "Srb", "sx", "s", "srx", "lq+"}) {
        SCOPED_TRACE(bad);
        // EXPECT_EXIT runs the call in a child process, so the exit ends that child and the loop
        // can go on to the next string. "Srb" shows that case matters here, unlike in file names,
        // and "srx" that the letter after the mode is checked too.
        EXPECT_EXIT(vm::s_fmode(bad), ::testing::ExitedWithCode(1), "");
    }
}

TEST_F(SemaTableDeathTest, FullTableStopsTheBox) {
    EXPECT_EXIT(
        {
            for (int i = 0; i <= vm::SEMA_MAX; ++i)
                vm::sema_set(("f" + std::to_string(i) + ".vmr").c_str(), vm::M_RD);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(SemaTable, FortySemaphoresFit) {
    for (int i = 0; i < vm::SEMA_MAX; ++i)
        EXPECT_EQ(vm::sema_set(("f" + std::to_string(i) + ".vmr").c_str(), vm::M_RD), i);
}

// What a second request gets while the file is held in one mode; -1 means
// refused (outside a task a wait is a refusal too).
struct hold_case {
    int held;
    int wanted;
    bool granted;
};

constexpr hold_case hold_cases[] = {
    {vm::M_RD, vm::M_RD, true},    {vm::M_RD, vm::M_WR, true},    // readers never block writers
    {vm::M_RD, vm::M_AP, true},    {vm::M_RD, vm::M_LWR, true},
    {vm::M_LRD, vm::M_WR, true},   {vm::M_LRD, vm::M_LRD, true},
    {vm::M_WR, vm::M_RD, false},   {vm::M_WR, vm::M_WR, false},   // short holds make others wait
    {vm::M_AP, vm::M_RD, false},   {vm::M_AP, vm::M_AP, false},
    {vm::M_LAP, vm::M_RD, true},   {vm::M_LAP, vm::M_LRD, true},  // a long appender admits readers
    {vm::M_LAP, vm::M_AP, false},  {vm::M_LAP, vm::M_WR, false},
    {vm::M_LAP, vm::M_LAP, false},
    {vm::M_LWR, vm::M_RD, false},  {vm::M_LWR, vm::M_LRD, false}, // a long writer admits nobody
    {vm::M_LWR, vm::M_AP, false},  {vm::M_LWR, vm::M_LWR, false},
};

TEST_F(SemaTable, SecondHoldIsGrantedOrRefused) {
    for (const auto& c : hold_cases) {
        SCOPED_TRACE(testing::Message() << "held " << c.held << " wanted " << c.wanted);
        // SetUp runs once for the whole test, not once for each row. Without this reset the holds
        // of earlier rows would still count and could refuse the first request here.
        vm::sema_init();
        const int first = vm::sema_set("box.vmr", c.held);
        // ASSERT rather than EXPECT, because first is used as an index into semas below.
        ASSERT_EQ(first, 0);
        const int second = vm::sema_set("box.vmr", c.wanted);
        EXPECT_EQ(second, c.granted ? first : -1);
        // A refused request must leave no count behind. Held M_RD and wanted M_RD gives 1 + 1 = 2,
        // held M_WR and wanted M_WR gives 1 + 0 = 1, and held M_WR and wanted M_RD gives 0.
        EXPECT_EQ(vm::semas[first].count[c.wanted], (c.held == c.wanted ? 1 : 0) + (c.granted ? 1 : 0));
    }
}

TEST_F(SemaTable, LongAppendRefusalIsReported) {
    ASSERT_EQ(vm::sema_set("log.vmr", vm::M_LAP), 0);
    EXPECT_EQ(vm::sema_set("log.vmr", vm::M_AP), -1);
    EXPECT_NE(std::string(vm::lasttrace()).find("longappend log.vmr"), std::string::npos)
        << vm::lasttrace();
}

TEST_F(SemaTable, LetterCaseAndSeparatorsShareOneSemaphore) {
    const int a = vm::sema_set("INFO\\TEST.VMR", vm::M_RD);
    // Without this check three refusals would all be -1, and the comparisons below would pass
    // although no semaphore was shared.
    ASSERT_GE(a, 0);
    EXPECT_EQ(vm::sema_set("info/test.vmr", vm::M_RD), a);
    // The write is granted beside the two read holds on the same entry, and it is what raises the
    // status below to 3.
    EXPECT_EQ(vm::sema_set("Info/Test.Vmr", vm::M_WR), a);
    EXPECT_STREQ(vm::semas[a].name, "info/test.vmr");
    EXPECT_EQ(vm::s_status("INFO/TEST.VMR"), 3);
}

TEST_F(SemaTable, StatusNamesTheStrongestHold) {
    EXPECT_EQ(vm::s_status("a.vmr"), 0);
    const int i = vm::sema_set("a.vmr", vm::M_LRD);
    EXPECT_EQ(vm::s_status("a.vmr"), 1);
    vm::sema_set("a.vmr", vm::M_LAP);
    EXPECT_EQ(vm::s_status("a.vmr"), 2);
    // The long append has to go first, since it would refuse the long writer. The long read stays
    // set underneath: it blocks nobody, and the status reports the stronger hold.
    vm::s_clr(i, vm::M_LAP);
    vm::sema_set("a.vmr", vm::M_LWR);
    EXPECT_EQ(vm::s_status("a.vmr"), 3);
}

TEST_F(SemaTable, LastReleaseFreesTheEntryForAnotherName) {
    const int i = vm::sema_set("a.vmr", vm::M_RD);
    // Holds of one mode are counted. Two reads need two releases, so the status is still 1 after
    // the first and drops to 0 after the second.
    vm::sema_set("a.vmr", vm::M_RD);
    vm::s_clr(i, vm::M_RD);
    EXPECT_EQ(vm::s_status("a.vmr"), 1);
    vm::s_clr(i, vm::M_RD);
    EXPECT_EQ(vm::s_status("a.vmr"), 0);
    // An empty name marks a free entry, which lets the next new name take the same index.
    EXPECT_EQ(vm::semas[i].name[0], 0);
    EXPECT_EQ(vm::sema_set("b.vmr", vm::M_WR), i);
    EXPECT_EQ(vm::semas[i].option, 0);
}

TEST_F(SemaTable, InconsistentReleasesChangeNothing) {
    const int i = vm::sema_set("a.vmr", vm::M_RD);
    vm::s_clr(i, vm::M_WR);                 // mode not set: level 2
    EXPECT_EQ(vm::semas[i].count[vm::M_RD], 1);
    EXPECT_NE(std::string(vm::lasttrace()).find("a.vmr: mode 4 not set"), std::string::npos);
    // Valid indexes run from 0 to SEMA_MAX - 1, so this is the first one out of range.
    vm::s_clr(vm::SEMA_MAX, vm::M_RD);      // level 3 returns outside a task
    // The sole entry in use is 0, so i + 1 is 1, the number expected in the trace text.
    vm::s_clr(i + 1, vm::M_RD);             // a free entry
    EXPECT_NE(std::string(vm::lasttrace()).find("1: no such handle"), std::string::npos);
    EXPECT_EQ(vm::s_status("a.vmr"), 1);
}

TEST_F(SemaTable, EmptyOrOverlongNamesGetNoSemaphore) {
    EXPECT_EQ(vm::sema_set("", vm::M_RD), -1);
    const std::string longname(vm::SEMA_NAMELEN + 1, 'x');
    EXPECT_EQ(vm::sema_set(longname.c_str(), vm::M_RD), -1);
    // Dropping one character leaves exactly SEMA_NAMELEN, the longest name accepted. Getting index
    // 0 also shows that the two refused names used up no entry.
    EXPECT_EQ(vm::sema_set(longname.substr(1).c_str(), vm::M_RD), 0);
}

struct canon_case {
    const char* in;
    const char* out;
};

// Letters become lower case, backslashes become slashes, and doubled slashes and "." parts
// disappear. A leading ".." or "/" is kept, since removing it would name a different file.
constexpr canon_case canon_cases[] = {
    {"TEST.VMR", "test.vmr"},
    {"Fwd\\Wlog\\R_DB0ABC.VMR", "fwd/wlog/r_db0abc.vmr"},
    {"./trace//syslog.vmr", "trace/syslog.vmr"},
    {"info/./ALL/list.vmr", "info/all/list.vmr"},
    {"../up.vmr", "../up.vmr"},
    {"/abs//Path", "/abs/path"},
    {"", ""},
};

TEST(SemaCanonPath, FoldsToOneOnDiskForm) {
    for (const auto& c : canon_cases) {
        SCOPED_TRACE(c.in);
        char out[64];
        vm::canonpath(c.in, out, sizeof out);
        EXPECT_STREQ(out, c.out);
    }
}

TEST(SemaCanonPath, CutsAtTheBufferSize) {
    // Five bytes hold four characters and the terminating null, so "ABCDEFGH" is cut to "abcd".
    char out[5];
    vm::canonpath("ABCDEFGH", out, sizeof out);
    EXPECT_STREQ(out, "abcd");
}

} // namespace
