// Directories, copies and file facts below the home directory.
#include "kernel/fileutil.h"
#include "kernel/systime.h"
#include "kernel/trace.h"
#include "kernel_fixture.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace vm {
namespace {

// Calls the file helpers with mostly relative paths and checks the outcome on disk and in the
// trace file. Calls that make directories, copy or set a file time go through in_task; size, time
// and free space are asked directly. Result codes leave the task by reference, and rc is preset to
// a value other than the expected one before a test's first call, so a body that did not run
// cannot pass.
class FileUtil : public test::KernelTest {
protected:
    // Runs body as a task, so that the semaphore layer has an owner.
    static void in_task(std::function<void()> body) {
        // The task entry has no captures, so the body is parked in a static where the lambda can
        // reach it. That allows one body at a time.
        static std::function<void()> current;
        // A separate assignment, because the initializer of a static runs only on the first call
        // and later bodies would be ignored.
        current = std::move(body);
        run([](char*) { current(); });
    }
    static void write(const std::string& path, const std::string& data) {
        std::ofstream(path, std::ios::binary) << data;
    }
};

TEST_F(FileUtil, XmkdirCreatesEveryLevelLowerCase) {
    int rc = -1;
    in_task([&] { rc = xmkdir("Info/HAM/radio"); });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(fs::is_directory("info"));
    EXPECT_TRUE(fs::is_directory("info/ham"));
    EXPECT_TRUE(fs::is_directory("info/ham/radio"));
    in_task([&] { rc = xmkdir("info/ham/radio"); });   // already there
    EXPECT_EQ(rc, 0);
}

TEST_F(FileUtil, XmkdirMovesAPlainFileAsideInsteadOfDeletingIt) {
    fs::create_directory("info");
    write("info/ham", "precious");
    int rc = -1;
    in_task([&] { rc = xmkdir("info/ham/radio"); });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(fs::is_directory("info/ham/radio"));
    EXPECT_EQ(test::file("info/ham.bak"), "precious");
    // The trace names the level that was in the way, info/ham, not the whole path asked for.
    EXPECT_NE(test::file("trace/syslog.vmr").find("#S xmkdir: file info/ham erased"), std::string::npos);
}

TEST_F(FileUtil, XmkdirRefusesPathsThatLeaveTheHome) {
    // The entries cover a step to the parent at the start and in the middle, an absolute path, a
    // backslash, a blank, the characters ; : and *, and the empty path.
    const char* bad[] = {"../outside", "info/../../x", "/tmp/vmx", "info\\ham", "in fo", "a;b",
                         "x:y", "a*b", ""};
    for (const char* path : bad) {
        SCOPED_TRACE(path);
        int rc = 0;
        in_task([&] { rc = xmkdir(path); });
        EXPECT_EQ(rc, -1);
    }
    EXPECT_FALSE(fs::exists("../outside"));
    EXPECT_FALSE(fs::exists("/tmp/vmx"));
    EXPECT_FALSE(fs::exists("in fo"));
    EXPECT_NE(test::file("trace/syslog.vmr").find("#S xmkdir: path ../outside refused"),
              std::string::npos);
}

TEST_F(FileUtil, XmkdirAcceptsBoardCharacters) {
    int rc = -1;
    in_task([&] { rc = xmkdir("info/7+/a-b_c#1"); });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(fs::is_directory("info/7+/a-b_c#1"));
}

TEST_F(FileUtil, FcopyCopiesManyBlocksAndReplacesTheTarget) {
    std::string data;
    // i * 7 cut to a char passes through all 256 byte values, as 7 and 256 share no factor, so
    // zero bytes and line ends are copied too. The 17 extra bytes make the length no multiple of
    // 8192.
    for (int i = 0; i < 3 * 8192 + 17; i++) data += char(i * 7);
    write("src.vmr", data);
    write("dst.vmr", "old contents");
    int rc = -1;
    in_task([&] { rc = fcopy("src.vmr", "dst.vmr"); });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(test::file("dst.vmr"), data);
    EXPECT_FALSE(fs::exists("dst.vmr.$$$"));
}

TEST_F(FileUtil, FcopyOfMissingSourceKeepsTheTarget) {
    write("dst.vmr", "old contents");
    int rc = 0;
    in_task([&] { rc = fcopy("missing.vmr", "dst.vmr"); });
    EXPECT_EQ(rc, -1);
    // A failed copy must leave the old target whole, so the source has to be found before the
    // target is replaced.
    EXPECT_EQ(test::file("dst.vmr"), "old contents");
}

TEST_F(FileUtil, FcopyIntoMissingDirectoryFails) {
    write("src.vmr", "x");
    int rc = 0;
    in_task([&] { rc = fcopy("src.vmr", "nodir/dst.vmr"); });
    EXPECT_EQ(rc, -1);
}

TEST_F(FileUtil, SizeAndTime) {
    write("a.vmr", "12345");
    fs::create_directory("dir");
    EXPECT_EQ(filesize("a.vmr"), 5);
    EXPECT_EQ(filesize("none.vmr"), 0);
    EXPECT_GT(filetime("a.vmr"), 0);
    EXPECT_EQ(filetime("none.vmr"), 0);
    EXPECT_EQ(filetime("dir"), 0);             // a directory is no file
}

TEST_F(FileUtil, SetfiletimeFromDosTime) {
    write("a.vmr", "x");
    // DOS times count in steps of two seconds; the even second here lets the time survive the
    // round trip exactly.
    const std::int32_t when = 1705322040;   // 2024-01-15 12:34:00 UTC
    int rc = -1;
    in_task([&] { rc = setfiletime("a.vmr", dostime(when)); });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(filetime("a.vmr"), when);
    std::int32_t before = filetime("a.vmr");
    in_task([&] { rc = setfiletime("a.vmr", 0); });   // 0 does nothing
    EXPECT_EQ(filetime("a.vmr"), before);
}

TEST_F(FileUtil, DisklowComparesWithTheReserve) {
    EXPECT_EQ(disklow(0), 0);                          // a test machine has 1 MB free
    EXPECT_NE(disklow(0x7FFFFFFFFFFFL), 0);
}

} // namespace
} // namespace vm
