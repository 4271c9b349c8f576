// Listing a board directory: which entries count, their order across the
// year digits after 2025, and boards of any size.
#include "test_index_fixture.h"

#include "kernel/memory.h"

#include <algorithm>

namespace vm {
namespace {

constexpr std::int32_t NOW = 1767225600;   // 2026-01-01 00:00 UTC

class DirSort : public test::IndexTest {
protected:
    // Copies the result of dirsort, an array closed by an entry whose first character is 0. A null
    // result becomes an empty vector. The array belongs to the caller and is freed here, so tests
    // must call this inside a session.
    static std::vector<std::string> listed(const char* dir, int mailboxes, long* count = nullptr) {
        std::vector<std::string> out;
        dirslot* names = dirsort(dir, mailboxes, count);
        if (!names) return out;
        for (long i = 0; names[i][0]; ++i) out.emplace_back(names[i]);
        t_free(names);
        return out;
    }
    static void touch(const std::string& path) { test::write_boxfile(path, "x"); }
};

TEST_F(DirSort, NamesOf2025SortBefore2026) {
    // On disk 2025 is "z..." and 2026 "[...": as bytes '[' sorts before 'z'.
    std::vector<std::string> names;
    // Deliberately out of order and on both sides of the year change, so neither the order of
    // creation nor a plain byte comparison gives the right result.
    for (std::int32_t t : {NOW + 7200, NOW - 3600, NOW + 60, NOW - 86400 * 40, NOW - 60})
        names.push_back(test::name_at(t));
    for (const auto& n : names) touch("info/all/" + n);
    std::vector<std::string> want = names;
    // The expected order comes from the time each name stands for, not from its characters.
    std::sort(want.begin(), want.end(), [](const std::string& a, const std::string& b) {
        return f2time(a.c_str()) < f2time(b.c_str());
    });
    // Makes sure that the sample really spans both years; without that the test would pass without
    // proving anything.
    ASSERT_EQ(want.front()[0], 'z');
    ASSERT_EQ(want.back()[0], '[');
    std::vector<std::string> got;
    in_session([&] { got = listed("info/all", 0); });
    EXPECT_EQ(got, want);
}

TEST_F(DirSort, OnlyRegularFilesOfSevenCharacters) {
    // The only entry that should be listed. The others are too long or too short, or have seven
    // characters but are a directory.
    touch("info/all/z1mc0a3");
    touch("info/all/list.vmr");
    touch("info/all/list.$$$");
    touch("info/all/abc");
    touch("info/all/z1mc0a");
    std::filesystem::create_directories("info/all/z1mc0a4");   // a directory
    std::vector<std::string> got;
    long count = -1;
    in_session([&] { got = listed("info/all", 0, &count); });
    EXPECT_EQ(got, std::vector<std::string>{"z1mc0a3"});
    EXPECT_EQ(count, 1);
}

TEST_F(DirSort, MailboxesAreEntriesOfFourToSixCharacters) {
    for (const char* d : {"user/dl1abc", "user/db0xyz", "user/g4ab", "user/abc", "user/toolong1"})
        std::filesystem::create_directories(d);
    // A plain file among the mailboxes. It is listed as well, so in this mode only the length of
    // the name counts: "abc" with three characters and "toolong1" with eight are left out.
    touch("user/k1xy");
    std::vector<std::string> got;
    in_session([&] { got = listed("user", 1); });
    EXPECT_EQ(got, (std::vector<std::string>{"db0xyz", "dl1abc", "g4ab", "k1xy"}));
}

TEST_F(DirSort, NothingForAnEmptyOrMissingDirectory) {
    std::filesystem::create_directories("info/empty");
    // The directory is not literally empty; it holds a file that does not count as a message.
    touch("info/empty/list.vmr");
    in_session([] {
        long count = -1;
        // No entries yields null and not an array with just the end mark, so callers have to test
        // for it. The count is still set to 0.
        EXPECT_EQ(dirsort("info/empty", 0, &count), nullptr);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(dirsort("info/missing", 0, &count), nullptr);
    });
}

TEST_F(DirSort, TenThousandNamesAllListed) {
    constexpr int N = 10000;
    std::vector<std::string> names;
    // Steps of 150 seconds from 20 days before NOW: 10000 of them cover a little over 17 days, so
    // all names stay within 2025 and are already in ascending order for the comparison below.
    for (int i = 0; i < N; ++i) names.push_back(test::name_at(NOW - 86400 * 20 + i * 150));
    for (const auto& n : names) touch("info/big/" + n);
    in_session([&] {
        long count = 0;
        dirslot* got = dirsort("info/big", 0, &count);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(count, N);
        for (long i = 0; i < N; ++i) ASSERT_EQ(names[std::size_t(i)], got[i]) << i;
        // The end mark occupies a slot of its own after the N names.
        EXPECT_EQ(got[N][0], 0);
        // A task block, freed with the task if the caller does not.
        bool tagged = false;
        // Looks for the returned address among the allocated blocks, to check the tag and that the
        // block is owned by the calling task.
        for (int b = 0; b < MAXBLOCKS; ++b) {
            memblock_info info;
            if (memblock_at(b, info) && info.addr == got)
                tagged = std::string(info.tag) == "dirs" && info.owner == tasknum();
        }
        EXPECT_TRUE(tagged);
        t_free(got);
    });
}

} // namespace
} // namespace vm
