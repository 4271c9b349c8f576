// Opening and closing through the semaphore layer on real files, outside
// tasks: open modes of streams and plain handles, the handle table, delete
// options, the read-only attribute, erase, rename and the STATUS tables.
#include "kernel/hooks.h"
#include "kernel/sema.h"
#include "kernel/trace.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Each test works in its own temporary directory with relative names. No task is current, so a
// call that would have to wait for a semaphore gives up at once and its failure can be checked.
class SemaFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this array, so it cannot be a string literal.
        char tmpl[] = "/tmp/vmsemafXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // Kept before the change of directory, as TearDown has to go back there.
        old_ = fs::current_path();
        fs::current_path(dir_);
        vm::sema_init();
    }
    void TearDown() override {
        // Closes what a test left open. An entry is in use when its semaphore number is not
        // negative, and it holds either a stream or a plain descriptor. This comes before
        // sema_init, which sets up the tables anew, and the directory is left before it is
        // removed.
        for (auto& f : vm::files) {
            if (f.sema < 0) continue;
            if (f.stream) fclose(f.stream);
            else close(f.fd);
        }
        vm::sema_init();
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next call.
    static void put(const char* name, const char* text) { std::ofstream(name, std::ios::binary) << text; }
    // A missing file gives nullopt, which keeps it apart from an empty one.
    static std::optional<std::string> get(const char* name) {
        std::ifstream in(name, std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Looks at the owner's write bit itself. Trying to write would tell nothing when the tests run
    // as root, who may write to read-only files.
    static bool writable(const char* name) {
        struct stat st;
        return stat(name, &st) == 0 && (st.st_mode & S_IWUSR);
    }
    fs::path dir_, old_;
};

// before: nullptr = file missing. after: nullptr = the open fails.
struct open_case {
    // The first letter chooses between the plain and the L columns of the semaphore table; the
    // rest is the open mode.
    const char* mode;
    const char* before;
    const char* write;
    const char* after;
};

// The streams follow fopen: "r+" needs the file and keeps its contents, "w" empties or creates it,
// and "a" writes at the end. "X" written over "abc" with "sr+b" gives "Xbc".
constexpr open_case stream_cases[] = {
    {"srb", nullptr, "", nullptr},
    {"srb", "abc", "xy", "abc"},       // a reader cannot write
    {"swb", "abc", "xy", "xy"},
    {"swb", nullptr, "xy", "xy"},
    {"sab", "abc", "xy", "abcxy"},
    {"sab", nullptr, "xy", "xy"},
    {"sr+b", "abc", "X", "Xbc"},
    {"sr+b", nullptr, "X", nullptr},
    {"lw+b", "abc", "xy", "xy"},
    {"lat", "abc", "xy", "abcxy"},
};

TEST_F(SemaFiles, StreamModesOpenAsTheirStreamMode) {
    for (const auto& c : stream_cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " on " << (c.before ? c.before : "(missing)"));
        fs::remove("f.vmr");
        if (c.before) put("f.vmr", c.before);
        // Opened in upper case and checked in lower case below, so each row also covers the
        // folding of names.
        FILE* f = vm::s_fopen("F.VMR", c.mode);
        ASSERT_EQ(f != nullptr, c.after != nullptr);
        EXPECT_EQ(vm::s_status("f.vmr") != 0, f != nullptr);
        // Must come before the comparison with c.after, which is null for an open that is meant to
        // fail.
        if (!f) continue;
        fputs(c.write, f);
        vm::s_fclose(f);
        EXPECT_EQ(get("f.vmr"), c.after);
        EXPECT_EQ(vm::s_status("f.vmr"), 0);
    }
}

// Plain handles differ from streams in three ways: "sab" fails on a missing file, "sw+b" keeps the
// old contents, and "sr+b" creates the file.
constexpr open_case handle_cases[] = {
    {"srb", nullptr, "", nullptr},
    {"srb", "abc", "xy", "abc"},
    {"sab", nullptr, "xy", nullptr},   // an appender needs the file
    {"sab", "abc", "xy", "abcxy"},
    {"swb", "abc", "xy", "xy"},
    {"sw+b", "abc", "X", "Xbc"},       // update: no truncation
    {"sw+b", nullptr, "xy", "xy"},
    {"sr+b", nullptr, "xy", "xy"},
    {"lab", "abc", "xy", "abcxy"},
};

TEST_F(SemaFiles, PlainHandleModes) {
    for (const auto& c : handle_cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " on " << (c.before ? c.before : "(missing)"));
        fs::remove("h.vmr");
        if (c.before) put("h.vmr", c.before);
        const int h = vm::s_open("h.vmr", c.mode);
        ASSERT_EQ(h >= 0, c.after != nullptr);
        if (h < 0) {
            // The semaphore is taken for the name, so a failed open has to give it back; otherwise
            // the file would stay blocked.
            EXPECT_EQ(vm::s_status("h.vmr"), 0);
            continue;
        }
        EXPECT_EQ(vm::s_fd(h) >= 0, true);
        (void)!write(vm::s_fd(h), c.write, strlen(c.write));
        vm::s_close(h);
        EXPECT_EQ(get("h.vmr"), c.after);
        EXPECT_EQ(vm::s_status("h.vmr"), 0);
    }
}

// Both spellings must lead to one semaphore and one file on a file system that tells upper from
// lower case.
TEST_F(SemaFiles, OneFileWhateverTheLetterCase) {
    FILE* f = vm::s_fopen("TEST.VMR", "swb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vm::s_fopen("test.vmr", "srb"), nullptr);   // the writer's semaphore
    fputs("one", f);
    vm::s_fclose(f);
    EXPECT_EQ(get("test.vmr"), "one");
    EXPECT_FALSE(fs::exists("TEST.VMR"));
    f = vm::s_fopen("Test.Vmr", "srb");
    ASSERT_NE(f, nullptr);
    vm::s_fclose(f);
}

// Without the flag a program started by the box would inherit the open files. Both opens are
// readers, so they can hold the same file together.
TEST_F(SemaFiles, OpensAreCloseOnExec) {
    put("a.vmr", "x");
    FILE* f = vm::s_fopen("a.vmr", "srb");
    const int h = vm::s_open("a.vmr", "srb");
    ASSERT_NE(f, nullptr);
    ASSERT_GE(h, 0);
    EXPECT_TRUE(fcntl(fileno(f), F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(fcntl(vm::s_fd(h), F_GETFD) & FD_CLOEXEC);
    vm::s_fclose(f);
    vm::s_close(h);
}

// Streams and plain handles share one table of NFILE entries. With all of them taken, either kind
// of open must fail and leave no semaphore on the file it did not open.
TEST_F(SemaFiles, HandlesAreSlotNumbersAndAFullTableReleasesTheHold) {
    int h[vm::NFILE];
    for (int i = 0; i < vm::NFILE; ++i) {
        h[i] = vm::s_open(("h" + std::to_string(i) + ".vmr").c_str(), "swb");
        EXPECT_EQ(h[i], i);
    }
    EXPECT_EQ(vm::s_fopen("extra.vmr", "swb"), nullptr);   // level 3 returns outside a task
    EXPECT_EQ(vm::s_status("extra.vmr"), 0);
    EXPECT_EQ(vm::s_open("extra.vmr", "swb"), -1);
    EXPECT_EQ(vm::s_status("extra.vmr"), 0);
    vm::s_close(h[7]);
    // Slot 7 is the only free one, so the new handle gets that number.
    EXPECT_EQ(vm::s_open("extra.vmr", "swb"), 7);
    EXPECT_EQ(vm::semacount.hopens, vm::NFILE);
    EXPECT_EQ(vm::semacount.hopens_max, vm::NFILE);
}

// The handle h + 1 is within the table but unused, while -1 lies outside it; the two are traced
// with different texts.
TEST_F(SemaFiles, BadClosesAreReportedAndChangeNothing) {
    const int h = vm::s_open("a.vmr", "swb");
    vm::s_close(-1);
    EXPECT_NE(std::string(vm::lasttrace()).find("file not open"), std::string::npos);
    vm::s_close(h + 1);
    EXPECT_NE(std::string(vm::lasttrace()).find("no sema set"), std::string::npos);
    vm::s_fclose(nullptr);
    EXPECT_NE(std::string(vm::lasttrace()).find("s_fclose: file not open"), std::string::npos);
    vm::s_setopt(h + 1, 2);
    EXPECT_NE(std::string(vm::lasttrace()).find("s_setopt: no sema set"), std::string::npos);
    // The writer's hold is still there after all the wrong calls.
    EXPECT_EQ(vm::s_status("a.vmr"), 3);
    vm::s_close(h);
    EXPECT_EQ(vm::semacount.hopens, 0);
}

// An empty and a null name are both refused before any file is touched, each with the failure
// value of its function.
TEST_F(SemaFiles, EmptyNameIsRefused) {
    EXPECT_EQ(vm::s_fopen("", "srb"), nullptr);
    EXPECT_NE(std::string(vm::lasttrace()).find("s_fopen: fname empty"), std::string::npos);
    EXPECT_EQ(vm::s_open(nullptr, "srb"), -1);
    EXPECT_NE(std::string(vm::lasttrace()).find("s_open: fname empty"), std::string::npos);
}

// Option 1 has no effect on an ordinary close, option 2 deletes the file. Setting 1 after 2 does
// not lower the option again.
TEST_F(SemaFiles, DeleteOptions) {
    // option 1 on a normal close: the file stays
    FILE* f = vm::s_fopen("keep.vmr", "swb");
    vm::s_fsetopt(f, 1);
    vm::s_fclose(f);
    EXPECT_TRUE(fs::exists("keep.vmr"));
    // option 2: deleted at close, and the larger value wins
    f = vm::s_fopen("gone.vmr", "swb");
    vm::s_fsetopt(f, 2);
    vm::s_fsetopt(f, 1);
    vm::s_fclose(f);
    EXPECT_FALSE(fs::exists("gone.vmr"));
    const int h = vm::s_open("gone2.vmr", "swb");
    vm::s_setopt(h, 2);
    vm::s_close(h);
    EXPECT_FALSE(fs::exists("gone2.vmr"));
    EXPECT_EQ(vm::s_status("gone2.vmr"), 0);
}

// When a whole task is closed, option 1 deletes the file as well, unlike in a normal close. A file
// without an option is closed and kept.
TEST_F(SemaFiles, CloseAllOfATaskDeletesMarkedFilesAndFreesItsLocks) {
    FILE* a = vm::s_fopen("opt1.vmr", "swb");   // owner 0 outside tasks
    FILE* b = vm::s_fopen("opt2.vmr", "swb");
    const int c = vm::s_open("plain.vmr", "swb");
    vm::s_fsetopt(a, 1);
    vm::s_fsetopt(b, 2);
    ASSERT_EQ(vm::semalock("sendlock"), 1);
    // Written straight into the table because there is no second task here to take the lock. It
    // has to survive, since s_closeall(0) may only free what owner 0 holds.
    vm::locks[5].owner = 9;                     // a lock of another task
    std::strcpy(vm::locks[5].name, "beacon");
    vm::s_closeall(0);
    EXPECT_FALSE(fs::exists("opt1.vmr"));
    EXPECT_FALSE(fs::exists("opt2.vmr"));
    EXPECT_TRUE(fs::exists("plain.vmr"));
    EXPECT_EQ(vm::s_fd(c), -1);
    EXPECT_EQ(vm::semacount.fopens + vm::semacount.hopens, 0);
    // An empty name marks a free semaphore, so this shows that each of them was released.
    for (int i = 0; i < vm::SEMA_MAX; ++i) EXPECT_EQ(vm::semas[i].name[0], 0);
    EXPECT_EQ(vm::semalocked("sendlock"), 0);
    EXPECT_EQ(vm::semalocked("BEACON"), 1);
}

TEST_F(SemaFiles, NamedLocksOutsideTasks) {
    EXPECT_EQ(vm::semalock("PurgeReorg"), 1);
    EXPECT_EQ(vm::semalocked("purgereorg"), 1);
    // The locks do not nest: a second call by the holder fails, and one unlock is enough to free
    // the name.
    EXPECT_EQ(vm::semalock("purgereorg"), 0);   // held already, even by ourselves
    vm::semaunlock("PURGEREORG");
    EXPECT_EQ(vm::semalocked("purgereorg"), 0);
    // The table has room for MAXLOCKS names. All of them fit only because the lock above was
    // released; the next one gets 0.
    for (int i = 0; i < vm::MAXLOCKS; ++i)
        EXPECT_EQ(vm::semalock(("l" + std::to_string(i)).c_str()), 1);
    EXPECT_EQ(vm::semalock("one-too-many"), 0);
}

// Taking the attribute away while someone holds the file would change it under them, so
// resetreadonly does nothing then. Opening for append needs a writable file and clears the
// attribute by itself.
TEST_F(SemaFiles, ReadOnlyIsResetForWritersOnlyAndOnlyWhenUnheld) {
    put("ro.vmr", "abc");
    chmod("ro.vmr", 0444);
    FILE* r = vm::s_fopen("ro.vmr", "srb");
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(writable("ro.vmr"));          // a reader leaves the attribute
    vm::resetreadonly("ro.vmr");                // held: stays read-only
    EXPECT_FALSE(writable("ro.vmr"));
    vm::s_fclose(r);
    FILE* a = vm::s_fopen("RO.VMR", "sab");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(writable("ro.vmr"));
    EXPECT_NE(std::string(vm::lasttrace()).find("resetreadonly: ro.vmr"), std::string::npos);
    fputs("d", a);
    vm::s_fclose(a);
    EXPECT_EQ(get("ro.vmr"), "abcd");
}

// A held file is not deleted and the call gives -1. Once it is free, the read-only attribute is no
// obstacle. A second erase finds nothing and gives -1 again.
TEST_F(SemaFiles, EraseWaitsForNobodyAndClearsReadOnly) {
    put("e.vmr", "x");
    chmod("e.vmr", 0444);
    FILE* f = vm::s_fopen("e.vmr", "srb");
    EXPECT_EQ(vm::s_erase("E.VMR"), -1);        // held, and no task to wait in
    EXPECT_TRUE(fs::exists("e.vmr"));
    vm::s_fclose(f);
    EXPECT_EQ(vm::s_erase("E.VMR"), 0);
    EXPECT_FALSE(fs::exists("e.vmr"));
    EXPECT_EQ(vm::s_erase("e.vmr"), -1);
}

// The old target is overwritten, both names are folded to lower case, and the moved file ends up
// writable although its source was read-only.
TEST_F(SemaFiles, RenameReplacesTheTarget) {
    put("old.vmr", "new contents");
    put("new.vmr", "stale");
    chmod("old.vmr", 0444);
    EXPECT_EQ(vm::s_rename("OLD.VMR", "New.vmr"), 0);
    EXPECT_FALSE(fs::exists("old.vmr"));
    EXPECT_EQ(get("new.vmr"), "new contents");
    EXPECT_TRUE(writable("new.vmr"));
    EXPECT_EQ(vm::s_rename("old.vmr", "x.vmr"), -1);   // nothing to move
}

// Here a reader holds the target. The rename must fail before anything is moved, so the source
// still has its contents.
TEST_F(SemaFiles, RenameRefusesWhileEitherFileIsHeld) {
    put("a.vmr", "a");
    put("b.vmr", "b");
    FILE* f = vm::s_fopen("b.vmr", "srb");
    EXPECT_EQ(vm::s_rename("a.vmr", "b.vmr"), -1);
    EXPECT_EQ(get("a.vmr"), "a");
    vm::s_fclose(f);
}

// The source may only be deleted once the copy is in place. The target is a directory with a file
// in it, which a plain file cannot replace, so the source must survive and the half-made "$$$"
// copy must be gone.
TEST_F(SemaFiles, RenameFallbackKeepsTheSourceWhenTheCopyFails) {
    put("src.vmr", "precious");
    fs::create_directory("dst.vmr");            // rename(2) and the copy both fail on it
    put("dst.vmr/inner", "x");
    EXPECT_EQ(vm::s_rename("src.vmr", "dst.vmr"), -1);
    EXPECT_EQ(get("src.vmr"), "precious");
    EXPECT_FALSE(fs::exists("dst.vmr.$$$"));
    EXPECT_NE(std::string(vm::lasttrace()).find("s_rename: copy src.vmr to dst.vmr"), std::string::npos);
}

// The copy is built under the target's name plus ".$$$". A missing source gives -1 and leaves the
// target as the first copy made it.
TEST_F(SemaFiles, CopyReplaceLeavesTheSourceAndNoTemporary) {
    put("from.vmr", std::string(20000, 'q').c_str());
    put("to.vmr", "old");
    ASSERT_EQ(vm::copyreplace("from.vmr", "to.vmr"), 0);
    EXPECT_EQ(get("to.vmr"), std::string(20000, 'q'));
    EXPECT_TRUE(fs::exists("from.vmr"));
    EXPECT_FALSE(fs::exists("to.vmr.$$$"));
    EXPECT_EQ(vm::copyreplace("missing.vmr", "to.vmr"), -1);
    EXPECT_EQ(get("to.vmr"), std::string(20000, 'q'));
}

// rename(2) cannot move a file to another file system, so s_rename has to copy and then delete the
// source. Different st_dev values show that there really are two file systems; otherwise the test
// is skipped.
TEST_F(SemaFiles, RenameAcrossFileSystemsCopies) {
    struct stat here, shm;
    if (stat(".", &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    // The process number keeps test runs at the same time apart. The file lies outside the
    // temporary directory, so the test removes it itself.
    const std::string target = "/dev/shm/vm_sema_" + std::to_string(getpid()) + ".vmr";
    put("src.vmr", "moved");
    EXPECT_EQ(vm::s_rename("src.vmr", target.c_str()), 0);
    EXPECT_FALSE(fs::exists("src.vmr"));
    EXPECT_EQ(get(target.c_str()), "moved");
    fs::remove(target);
}

// At namespace scope, so the hook below can reach it without a capture.
std::string captured;

class SemaStatus : public SemaFiles {
protected:
    // The buffer is emptied before the hook is set, so it holds only the text of the current test.
    void SetUp() override {
        SemaFiles::SetUp();
        captured.clear();
        vm::hooks.output = [](const char* text) { captured += text; };
    }
    // The hook goes first, so nothing put out while the base fixture closes files lands in the
    // buffer.
    void TearDown() override {
        vm::hooks.output = nullptr;
        SemaFiles::TearDown();
    }
};

TEST_F(SemaStatus, SemaphoreTable) {
    put("a.vmr", "x");
    FILE* f = vm::s_fopen("a.vmr", "srb");
    const int h = vm::s_open("B.vmr", "lw+b");
    // This is the 2 in the O column of the expected table.
    vm::s_setopt(h, 2);
    vm::semalock("sendlock");
    vm::semastatus();
    // The reader counts under Rd and the "l" writer under LWr. The stream and the handle are
    // counted separately below the rows, followed by one line for the named lock.
    EXPECT_EQ(captured,
              "#   Rd LRd  Ap LAp  Wr LWr  O Name\n"
              "0   1   0   0   0   0   0   0 a.vmr\n"
              "1   0   0   0   0   0   1   2 b.vmr\n"
              "\nfopens=1 (max=1), hopens=1 (max=1).\n"
              "tid=0 lock=\"sendlock\"\n");
    vm::s_fclose(f);
    vm::s_close(h);
}

TEST_F(SemaStatus, OpenFileTable) {
    put("a.vmr", "x");
    FILE* f = vm::s_fopen("a.vmr", "srb");
    const int h = vm::s_open("b.vmr", "lw+b");
    vm::openfilestatus();
    // The star under P marks the entry opened as a stream; the plain handle has a blank there.
    // Both belong to task 0, shown as SYSTEM, because they were opened outside a task.
    EXPECT_EQ(captured,
              "Desc P Sema Mode Task Owner    Name\n"
              "  0  *   0   Rd    0  SYSTEM   a.vmr\n"
              "  1      1  LWr    0  SYSTEM   b.vmr\n"
              "\nNFILE=20 SEMA_MAX=40\n");
    vm::s_fclose(f);
    vm::s_close(h);
}

} // namespace
