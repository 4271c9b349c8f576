// The default data files: the embedded table and its installation into a
// home directory.
#include "commands/defaults.h"
#include "commands/output.h"
#include "kernel/kernel_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace vm::test {
namespace {

// Small tables ended by a null name go through install_files, and the files that appear in the
// working directory are compared with them; the embedded table is then treated the same way. The
// result counts the files written, so a file already present lowers it, and -1 reports a refused
// name although the other entries were still installed. The last test reads the installed messages
// through ms, which ties the embedded data to the loader.
class Defaults : public KernelTest {};

const unsigned char hello[] = {'h', 'i', '\r', '\n'};
// The zero in the middle shows that the size field sets the length, not a terminating zero.
const unsigned char nested[] = {'x', 0, 'y'};

const default_file table[] = {
    {"hello.vmr", hello, sizeof hello},
    {"msg/deep/nested.gb", nested, sizeof nested},
    {"empty.vmr", hello, 0},
    {nullptr, nullptr, 0},
};

TEST_F(Defaults, MissingFilesAreWritten) {
    EXPECT_EQ(install_files(table), 3);
    EXPECT_EQ(file("hello.vmr"), "hi\r\n");
    EXPECT_EQ(file("msg/deep/nested.gb"), std::string("x\0y", 3));
    EXPECT_TRUE(std::filesystem::exists("empty.vmr"));
    EXPECT_EQ(std::filesystem::file_size("empty.vmr"), 0u);
    EXPECT_FALSE(std::filesystem::exists("hello.vmr.$$$"));
}

TEST_F(Defaults, ExistingFilesAreKept) {
    std::ofstream("hello.vmr") << "mine";
    // hello.vmr is there already, so only the other two entries are written and counted.
    EXPECT_EQ(install_files(table), 2);
    EXPECT_EQ(file("hello.vmr"), "mine");
    EXPECT_EQ(install_files(table), 0);   // a second start writes nothing
}

TEST_F(Defaults, UnsafeNamesAreRefused) {
    const default_file bad[] = {
        {"../outside.vmr", hello, sizeof hello},
        {"/tmp/abs.vmr", hello, sizeof hello},
        {"ok.vmr", hello, sizeof hello},
        {nullptr, nullptr, 0},
    };
    EXPECT_EQ(install_files(bad), -1);
    EXPECT_FALSE(std::filesystem::exists("../outside.vmr"));
    EXPECT_EQ(file("ok.vmr"), "hi\r\n");   // the others still go in
}

TEST_F(Defaults, AFileInTheWayOfADirectoryFails) {
    std::ofstream("msg") << "not a directory";
    const default_file one[] = {{"msg/messages.gb", hello, sizeof hello}, {nullptr, nullptr, 0}};
    // xmkdir moves the plain file aside to "msg.bak" and makes the directory.
    EXPECT_EQ(install_files(one), 1);
    EXPECT_EQ(file("msg/messages.gb"), "hi\r\n");
}

TEST_F(Defaults, TheShippedFilesAreEmbedded) {
    bool messages = false;
    for (const default_file* d = default_files; d->name; ++d) {
        EXPECT_TRUE(std::strncmp(d->name, "data/", 5) != 0) << d->name;   // relative to data/
        if (!std::strcmp(d->name, "msg/messages.gb")) {
            messages = true;
            // The path starts from __FILE__ because the test runs in a different working
            // directory.
            const auto src = file((std::filesystem::path(__FILE__).parent_path() /
                                   "../../data/msg/messages.gb").string());
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(d->bytes), d->size), src);
        }
    }
    EXPECT_TRUE(messages);
    EXPECT_GE(install_defaults(), 1);
    EXPECT_TRUE(std::filesystem::exists("msg/messages.gb"));
}

TEST_F(Defaults, TheShippedMessagesLoadWhole) {
    // A table loaded earlier would hide the file installed here. It is cleared again at the end so
    // that later tests do not inherit it.
    lang_clear();
    ASSERT_GE(install_defaults(), 1);
    run([](char*) {
        EXPECT_NE(std::string(ms(155)).find("%s"), std::string::npos);
        // The loader puts this notice in place of numbers a file lacks, so one hit means the
        // shipped file is too short.
        for (int n = 0; n < MAXMSG; ++n) EXPECT_STRNE(ms(n), "!old messages file!") << n;
    });
    EXPECT_EQ(file("trace/syslog.vmr").find("lines missing"), std::string::npos);
    lang_clear();
}

} // namespace
} // namespace vm::test
