// The BID files on disk: creation, adding and finding BIDs along their hash
// chains, replacing a file reference, the chain limit and damaged chains.
#include "store/bid.h"

#include "config/params.h"
#include "kernel/kernel_fixture.h"
#include "kernel/mbstart.h"
#include "kernel/numcode.h"
#include "kernel/sema.h"
#include "kernel/task.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vm {
namespace {

// Collects the letters of the reorganisation jobs that were started. It is a function with a
// static string because the hook that appends to it cannot capture anything.
std::string& started()
{
    static std::string s;
    return s;
}

class BidFiles : public test::KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        par = params_t{};
        par.tracelevel = 0;
        bid_hooks = bid_hooks_t{};
        mbstart_hooks = mbstart_hooks_t{};
        // No real job runs: the hook notes the letters and then occupies its task, so that a test
        // can look at the time while a job is still going.
        mbstart_hooks.reorg = [](char* letters) {
            started() += letters;
            wdelay(20000);                  // a job takes its time
        };
        started().clear();
        bidinit(1);
    }
    void TearDown() override
    {
        par = params_t{};
        bid_hooks = bid_hooks_t{};
        mbstart_hooks = mbstart_hooks_t{};
        KernelTest::TearDown();
    }
    static std::string traces() { return test::file("trace/syslog_r.vmr"); }
};

// Direct access to the files, beside the code under test.
void put_record(long n, const char* bid, const char* file, std::int32_t next)
{
    // The names are copied without a length check, so callers must pass ones that fit the record
    // fields.
    bid_record r{};
    std::strcpy(r.bid, bid);
    std::strcpy(r.file, file);
    r.next = next;
    std::uint8_t raw[BIDRECSIZE];
    bid_encode(r, raw);
    // Opening for both reading and writing keeps the existing contents, but it also requires that
    // the file is there already. Writing past the end extends the file.
    std::fstream f("bids2.vmr", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(n * BIDRECSIZE);
    f.write(reinterpret_cast<const char*>(raw), BIDRECSIZE);
}

bid_record get_record(long n)
{
    // The buffer starts as zeros, so a record beyond the end of the file decodes from zeros and
    // not from leftover memory.
    std::uint8_t raw[BIDRECSIZE] = {};
    std::ifstream f("bids2.vmr", std::ios::binary);
    f.seekg(n * BIDRECSIZE);
    f.read(reinterpret_cast<char*>(raw), BIDRECSIZE);
    bid_record r{};
    bid_decode(raw, r);
    return r;
}

void set_slot(std::uint16_t h, std::int32_t recno)
{
    std::fstream f("bidh2.vmr", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(std::streamoff(h) * 4);
    // A slot is four bytes, lowest first, written by shifting so that the host's byte order does
    // not matter: 300 is stored as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) f.put(char(std::uint32_t(recno) >> (8 * i)));
}

std::int32_t get_slot(std::uint16_t h)
{
    std::ifstream f("bidh2.vmr", std::ios::binary);
    f.seekg(std::streamoff(h) * 4);
    std::uint32_t v = 0;
    // At the end of the file get() returns -1, so a slot that is not there reads as -1. That is
    // distinct from 0, the value of an empty slot.
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(std::uint8_t(f.get())) << (8 * i);
    return std::int32_t(v);
}

// BIDs with the same hash value, found by trying.
std::vector<std::string> colliding(std::size_t count)
{
    std::vector<std::string> out{"C0000000"};
    const std::uint16_t want = strhash(out[0].c_str());
    char b[16];
    // The loop tries numbers in order until enough of them share the hash value of C0000000, so
    // the result is the same on each run.
    for (int i = 1; out.size() < count; ++i) {
        std::snprintf(b, sizeof b, "C%07d", i);
        if (strhash(b) == want) out.push_back(b);
    }
    return out;
}

std::string lookup(const char* bid)
{
    // Null means that the BID is unknown. An empty string is passed through as it is, because that
    // is the answer for a BID whose chain is damaged.
    const char* f = bidnewfilename(bid);
    return f ? f : "(unknown)";
}

TEST_F(BidFiles, InitCreatesHeaderAndFullHashAndKeepsExistingRecords)
{
    EXPECT_EQ(std::filesystem::file_size("bids2.vmr"), std::uintmax_t(BIDRECSIZE));
    EXPECT_EQ(std::filesystem::file_size("bidh2.vmr"), std::uintmax_t(BIDHASHSIZE));
    EXPECT_EQ(test::file("bids2.vmr"), std::string(BIDRECSIZE, '\0'));
    // The count includes the header record, so an empty file has 1.
    EXPECT_EQ(bidcount(), 1);

    ASSERT_EQ(bidrein("K1", "ALL/AAAAAAA"), 1);
    const std::string data = test::file("bids2.vmr");
    std::filesystem::resize_file("bidh2.vmr", 1000);        // a hash file cut short
    bidinit(1);
    EXPECT_EQ(std::filesystem::file_size("bidh2.vmr"), std::uintmax_t(BIDHASHSIZE));
    EXPECT_EQ(test::file("bids2.vmr"), data);
    // Reading 0 here proves that the file was filled up to its last slot, since a missing one
    // would read as -1.
    EXPECT_EQ(get_slot(BIDHASHSLOTS - 1), 0);             // the last entry is there, empty
}

TEST_F(BidFiles, MissingFileWithoutCreateStopsTheBox)
{
    // In this style the child process runs the test again from its start, fixture and removal
    // included, and exits inside the tested call. The parent goes on with its own state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::filesystem::remove("bids2.vmr");
    // Error number 2 is "no such file or directory".
    EXPECT_EXIT(bidnewfilename("K1"), ::testing::ExitedWithCode(1), "BID-file: fopen errno=2");
    EXPECT_EXIT(bidinit(0), ::testing::ExitedWithCode(1), "");
    EXPECT_FALSE(std::filesystem::exists("bids2.vmr"));     // nothing made on the way
}

TEST_F(BidFiles, NewRecordFileDropsTheOldHash)
{
    ASSERT_EQ(bidrein("K1", "ALL/AAAAAAA"), 1);
    std::filesystem::remove("bids2.vmr");
    bidinit(1);
    // A slot kept from the old file would still say 1, a record that the new file does not have.
    EXPECT_EQ(get_slot(strhash("K1")), 0);
    EXPECT_EQ(lookup("K1"), "(unknown)");
}

TEST_F(BidFiles, HashLostBesideRecordsAsksForReorganisation)
{
    ASSERT_EQ(bidrein("K1", "ALL/AAAAAAA"), 1);
    std::filesystem::remove("bidh2.vmr");
    // The call runs inside a task because the job it starts waits with wdelay.
    run([](char*) { bidinit(1); });
    EXPECT_NE(traces().find("hash missing"), std::string::npos);
    EXPECT_EQ(started(), "I");
}

struct roundtrip_case {
    const char* name;
    const char* bid;
    const char* file;
    const char* query;
    const char* found;
};

TEST_F(BidFiles, AddedBidsAreFoundAsStored)
{
    const roundtrip_case cases[] = {
        {"plain", "123ABCDB0ABC", "ALL/ABCDEFG", "123ABCDB0ABC", "ALL/ABCDEFG"},
        {"lower-case query", "4A5DB0XYZ001", "DX/0123456", "4a5db0xyz001", "DX/0123456"},
        {"stored upper case", "lower1", "dl1abc/xyz1234", "LOWER1", "DL1ABC/XYZ1234"},
        {"13 characters kept as 12", "ABCDEFGHIJKLM", "B/F", "ABCDEFGHIJKL", "B/F"},
        {"13-character query", "NOPQRSTUVWXYZ", "B/G", "NOPQRSTUVWXYZ", "B/G"},
        {"long file cut to 16", "LONGFILE", "ABCDEFGH/12345678", "LONGFILE", "ABCDEFGH/1234567"},
        {"marker", "M1", "DUMMY", "M1", "DUMMY"},
        {"other BID unknown", "P1", "B/H", "P2", "(unknown)"},
        {"empty query", "P3", "B/I", "", "(unknown)"},
    };
    // The cases share one file, and each adds a record before its query. Queries are cut to 12
    // characters just like stored BIDs, which is why the 13-character one finds its record.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bidrein(c.bid, c.file), 1);
        EXPECT_EQ(lookup(c.query), c.found);
    }
    // The 1 is the header record.
    EXPECT_EQ(bidcount(), 1 + long(std::size(cases)));
    const std::string t = traces();
    EXPECT_NE(t.find("BID ABCDEFGHIJKLM too long"), std::string::npos);
    EXPECT_NE(t.find("filename ABCDEFGH/12345678 too long"), std::string::npos);
}

TEST_F(BidFiles, EmptyBidIsNotAdded)
{
    EXPECT_EQ(bidrein("", "B/F"), 0);
    EXPECT_EQ(bidrein(nullptr, "B/F"), 0);
    EXPECT_EQ(bidcount(), 1);
}

TEST_F(BidFiles, LookupWithFileReplacesTheReference)
{
    ASSERT_EQ(bidrein("R1", "DUMMY"), 1);
    ASSERT_EQ(bidrein("R2", "ALL/OLD0001"), 1);
    // The new reference is returned as it was stored, in upper case.
    EXPECT_STREQ(bidnewfilename("r1", "tmp/new0001"), "TMP/NEW0001");
    EXPECT_EQ(lookup("R1"), "TMP/NEW0001");
    EXPECT_EQ(lookup("R2"), "ALL/OLD0001");
    EXPECT_EQ(get_record(1).next, 0);               // only the file field changed
    // The reference field holds 16 characters, so the last two of the 18 given are dropped and the
    // cut is traced.
    EXPECT_STREQ(bidnewfilename("R2", "ABCDEFGH/12345678X"), "ABCDEFGH/1234567");
    EXPECT_NE(traces().find("file ABCDEFGH/12345678X"), std::string::npos);
    EXPECT_EQ(bidnewfilename("R3", "B/F"), nullptr);  // unknown: nothing added
    EXPECT_EQ(bidcount(), 3);
}

TEST_F(BidFiles, SameHashLinksNewestFirst)
{
    const auto bids = colliding(3);
    for (std::size_t i = 0; i < bids.size(); ++i)
        ASSERT_EQ(bidrein(bids[i].c_str(), ("B/F" + std::to_string(i)).c_str()), 1);
    const std::uint16_t h = strhash(bids[0].c_str());
    // The slot points at the newest record, and each record links to the one added before it: 3,
    // 2, 1, then 0 for the end.
    EXPECT_EQ(get_slot(h), 3);
    EXPECT_EQ(get_record(3).next, 2);
    EXPECT_EQ(get_record(2).next, 1);
    EXPECT_EQ(get_record(1).next, 0);
    for (std::size_t i = 0; i < bids.size(); ++i)
        EXPECT_EQ(lookup(bids[i].c_str()), "B/F" + std::to_string(i));

    // the oldest is reached over two links: cut the first one and it is gone
    put_record(3, bids[2].c_str(), "B/F2", 0);
    EXPECT_EQ(lookup(bids[0].c_str()), "(unknown)");
    EXPECT_EQ(lookup(bids[2].c_str()), "B/F2");
}

// A chain of `length` records ending with `key`, all hanging from key's entry.
void build_chain(const char* key, int length)
{
    // The key goes into record 1 and each later record links to the one before. With length 3 the
    // slot leads to 3, then 2, then 1, so the key is the last record compared. The other BIDs need
    // not share its hash value, because a lookup follows the links.
    for (int i = 1; i <= length; ++i)
        put_record(i, i == 1 ? key : ("F" + std::to_string(i)).c_str(), "B/X", i - 1);
    set_slot(strhash(key), length);
}

struct limit_case {
    int length;
    const char* found;
    bool loop;
};

TEST_F(BidFiles, ChainLimitCountsALongChainAsKnownAndDamaged)
{
    // With 100 records the key is the last one allowed. With 101 the search stops one record short
    // of it, answers with an empty string, so that the BID counts as known, and requests job "I".
    const limit_case cases[] = {
        {99, "B/X", false},
        {100, "B/X", false},      // the 100th record is still compared
        {101, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // Both files go, so that no records or slots of the longer or shorter chain before remain.
        std::filesystem::remove("bids2.vmr");
        std::filesystem::remove("bidh2.vmr");
        bidinit(1);
        build_chain("KEY", c.length);
        static const limit_case* cur;
        cur = &c;
        started().clear();
        run([](char*) { EXPECT_EQ(lookup("KEY"), cur->found); });
        EXPECT_EQ(started(), c.loop ? "I" : "");
    }
    EXPECT_NE(traces().find(": loop"), std::string::npos);
}

TEST_F(BidFiles, LoopingChainEndsAtTheLimit)
{
    // OTHER never matches KEY and its link never becomes 0, so nothing but the chain limit can end
    // the search.
    put_record(1, "OTHER", "B/X", 1);             // points at itself
    set_slot(strhash("KEY"), 1);
    run([](char*) { EXPECT_EQ(lookup("KEY"), ""); });
    EXPECT_EQ(started(), "I");
}

TEST_F(BidFiles, DamageDuringPurgeOnlyCountsARequest)
{
    static int requests;
    requests = 0;
    bid_hooks.reorgrequest = [] { ++requests; };
    put_record(1, "OTHER", "B/X", 1);
    set_slot(strhash("KEY"), 1);
    run([](char*) {
        // The lookup runs while this semaphore is held. Damage is then reported through the
        // request hook, and no job is started.
        ASSERT_EQ(semalock("purgereorg"), 1);
        EXPECT_EQ(lookup("KEY"), "");
    });
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(started(), "");
}

TEST_F(BidFiles, UnreadableRecordEndsTheTaskAndAsksForReorganisation)
{
    static bool after;
    after = false;
    // The file holds just the header record, so reading record 50 fails.
    set_slot(strhash("KEY"), 50);                  // beyond the end of the file
    run([](char*) {
        bidnewfilename("KEY");
        after = true;
    });
    // The call never came back: the task ended inside it, before the flag could be set.
    EXPECT_FALSE(after);
    EXPECT_EQ(started(), "I");
    EXPECT_NE(traces().find("#F bidnewfilename: fread KEY"), std::string::npos);
}

TEST_F(BidFiles, RecordFileBeyondTheLimitStartsReorganisationOnce)
{
    par.maxbids = 10;
    // The size is set to the limit of 10 plus a margin of 10000 records, header included, so the
    // next BID added goes beyond it.
    std::filesystem::resize_file("bids2.vmr", std::uintmax_t(10 + 10000) * BIDRECSIZE);
    run([](char*) {
        EXPECT_EQ(bidrein("OVER1", "B/X"), 1);     // now 10 011 records
        EXPECT_EQ(bidrein("OVER2", "B/X"), 1);     // the job started for OVER1 still runs
        // A job takes 20000, so this wait outlasts the one started for OVER1.
        wdelay(30000);
        EXPECT_EQ(bidrein("OVER3", "B/X"), 1);     // that one has ended: a new one
    });
    // OVER1 and OVER3 started one job each. OVER2 started none but was still stored and traced,
    // which is why the message below is counted three times.
    EXPECT_EQ(started(), "II");
    EXPECT_EQ(test::count_of(traces(), "#L bidrein: maxbids"), 3);
    EXPECT_EQ(lookup("OVER1"), "B/X");

    started().clear();
    run([](char*) {
        // Holding the semaphore has the same effect as a running job: the BID is added, but
        // nothing is started.
        ASSERT_EQ(semalock("purgereorg"), 1);
        EXPECT_EQ(bidrein("OVER4", "B/X"), 1);
    });
    EXPECT_EQ(started(), "");
}

TEST_F(BidFiles, RecordFileWithoutHeaderGetsOneBeforeTheFirstRecord)
{
    std::filesystem::resize_file("bids2.vmr", 0);
    ASSERT_EQ(bidrein("FIRST", "B/X"), 1);
    // The header was written first, which pushed the BID to record 1. In record 0 it could not be
    // reached, because a slot value of 0 means an empty chain.
    EXPECT_EQ(bidcount(), 2);
    EXPECT_EQ(get_slot(strhash("FIRST")), 1);
    EXPECT_EQ(lookup("FIRST"), "B/X");
}

TEST_F(BidFiles, TornLastRecordIsOverwritten)
{
    ASSERT_EQ(bidrein("A1", "B/X"), 1);
    // The file now has two whole records, the header and A1, and ten bytes of a third.
    std::filesystem::resize_file("bids2.vmr", 2 * BIDRECSIZE + 10);
    ASSERT_EQ(bidrein("A2", "B/Y"), 1);
    // The new record took position 2 and covered the ten bytes. Appending at the end instead would
    // have left the file ten bytes longer and the record off its boundary.
    EXPECT_EQ(std::filesystem::file_size("bids2.vmr"), std::uintmax_t(3 * BIDRECSIZE));
    EXPECT_EQ(lookup("A1"), "B/X");
    EXPECT_EQ(lookup("A2"), "B/Y");
}

} // namespace
} // namespace vm
