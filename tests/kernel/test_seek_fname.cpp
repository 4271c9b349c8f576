// Finding a mail file's record in an index of 128-byte records.
#include "kernel/fileutil.h"
#include "kernel/fname.h"
#include "kernel/trace.h"
#include "kernel_fixture.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vm {
namespace {

class SeekFname : public test::KernelTest {
protected:
    // Names in time order, 4 minutes apart, starting in late 2025 so that
    // some carry the year digit after 'Z'.
    static std::vector<std::string> names(int count, int step = 2) {
        // One step is 240 seconds. The default step of 2 gives names 8 minutes apart, which are
        // exactly the even entries of a list made with step 1; the odd entries are then names
        // known to be missing.
        std::vector<std::string> out;
        for (int i = 0; i < count; i++) out.push_back(newfname(1767225600 - 3600 + i * 240 * step));
        return out;
    }
    // Writes one blank-filled record per name: the 7 characters at the start, CR and LF in the
    // last two bytes. Mode "w+b" empties the file left by an earlier round. The stream is flushed
    // so that the records are in the file, and the caller has to close it.
    static FILE* index_of(const std::vector<std::string>& list) {
        FILE* f = std::fopen("list.vmr", "w+b");
        for (const auto& n : list) {
            char rec[INDEXRECORD];
            std::memset(rec, ' ', sizeof rec);
            std::memcpy(rec, n.data(), 7);
            rec[126] = '\r';
            rec[127] = '\n';
            std::fwrite(rec, 1, sizeof rec, f);
        }
        std::fflush(f);
        return f;
    }
    // Compares only the 7 name characters, as the rest of the record is filling. Gives -1 when the
    // record belongs to no name of the list.
    static int index_in(const std::vector<std::string>& list, const char* rec) {
        for (int i = 0; i < int(list.size()); i++)
            if (std::strncmp(list[i].c_str(), rec, 7) == 0) return i;
        return -1;
    }
};

// Tries each position in indexes of 1 to 19 records, which covers odd and even sizes and those
// around 2, 4, 8 and 16, where a halving search tends to miss an end.
TEST_F(SeekFname, FindsEveryRecordOfEverySize) {
    for (int count = 1; count <= 19; count++) {
        auto list = names(count);
        FILE* f = index_of(list);
        for (int i = 0; i < count; i++) {
            SCOPED_TRACE(std::to_string(count) + "/" + std::to_string(i));
            int found = 0;
            char rec[INDEXRECORD + 1];
            std::int32_t newest = seek_fname(f, list[i].c_str(), found, 0, rec);
            EXPECT_EQ(found, 1);
            // The stream stands at the start of the found record, not behind it, so a caller can
            // read or overwrite it directly.
            EXPECT_EQ(std::ftell(f), long(i) * INDEXRECORD);
            EXPECT_EQ(std::strncmp(rec, list[i].c_str(), 7), 0);
            // The return value is the time of the last record, whichever name was looked for.
            EXPECT_EQ(newest, f2time(list.back().c_str()));
        }
        std::fclose(f);
    }
}

TEST_F(SeekFname, MissingNameLeavesThePositionAtTheLastRecordRead) {
    for (int count = 1; count <= 12; count++) {
        auto list = names(count);
        auto between = names(2 * count + 1, 1);      // every other one is not in the index
        FILE* f = index_of(list);
        // The odd entries lie between two records, and the last of them lies after the final
        // record. None lies before the first.
        for (int j = 1; j < int(between.size()); j += 2) {
            const std::string& want = between[j];
            SCOPED_TRACE(std::to_string(count) + " " + want);
            // Starts at 1 so that the search has to clear it.
            int found = 1;
            char rec[INDEXRECORD + 1];
            seek_fname(f, want.c_str(), found, 0, rec);
            EXPECT_EQ(found, 0);
            int r = index_in(list, rec);
            ASSERT_GE(r, 0);
            // The position depends on the side of the missing name on which the last record read
            // lies: at its start if it sorts later, behind it if it sorts earlier. With one record
            // and a later name, that is record 0 and position INDEXRECORD.
            long expect = fname_compare(rec, want.c_str()) > 0 ? r * INDEXRECORD
                                                                : (r + 1) * INDEXRECORD;
            EXPECT_EQ(std::ftell(f), expect);
        }
        std::fclose(f);
    }
}

TEST_F(SeekFname, ComparesInUpperCase) {
    auto list = names(9);
    FILE* f = index_of(list);
    // The name in the index stays in upper case; only the wanted one is lowered.
    std::string lower = list[3];
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    int found = 0;
    seek_fname(f, lower.c_str(), found, 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(std::ftell(f), 3 * INDEXRECORD);
    std::fclose(f);
}

TEST_F(SeekFname, FallbackFindsARecordOutOfOrder) {
    auto list = names(8);
    // The second-oldest name now stands in record 6 and the seventh in record 1. The last record
    // is untouched, so the newest time is still right.
    std::swap(list[1], list[6]);                     // an index that lost its order
    FILE* f = index_of(list);
    int found = 1;
    seek_fname(f, list[6].c_str(), found, 0);
    EXPECT_EQ(found, 0);
    // With the last argument 1 a failed ordered search is followed by one that does not rely on
    // the order, and the name turns up in record 6.
    std::int32_t newest = seek_fname(f, list[6].c_str(), found, 1);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(std::ftell(f), 6 * INDEXRECORD);
    EXPECT_EQ(newest, f2time(list.back().c_str()));
    seek_fname_all(f, list[1].c_str(), found);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(std::ftell(f), 1 * INDEXRECORD);
    std::fclose(f);
}

// An empty index and a null stream both give time 0 and clear found, even with the fallback on.
// Only the null stream is traced.
TEST_F(SeekFname, EmptyIndexAndNoFile) {
    FILE* f = index_of({});
    int found = 1;
    EXPECT_EQ(seek_fname(f, "Y1FCHE0", found, 1), 0);
    EXPECT_EQ(found, 0);
    std::fclose(f);
    found = 1;
    EXPECT_EQ(seek_fname(nullptr, "Y1FCHE0", found, 1), 0);
    EXPECT_EQ(found, 0);
    EXPECT_STREQ(lasttrace(), "#S seek_fname: no file");
    seek_fname_all(nullptr, "Y1FCHE0", found);
    EXPECT_STREQ(lasttrace(), "#S seek_fname_all: no file");
}

} // namespace
} // namespace vm
