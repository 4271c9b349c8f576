// REORG I: the newest MAXBIDS valid records in fresh files, the old ones kept
// as ".bak", nothing lost when the rewrite fails, and other tasks' additions
// waiting while the records are copied.
#include "store/bid.h"

#include "config/params.h"
#include "kernel/kernel_fixture.h"
#include "kernel/numcode.h"
#include "kernel/sema.h"
#include "kernel/task.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vm {
namespace {

namespace fs = std::filesystem;

// Runs reorgbid on BID files laid out byte by byte, then compares the files, the lookups and the
// trace lines. db_builder writes the data file and the hash file directly, so a test can also hold
// damaged or unlinked records. reorg_task calls reorgbid inside a session task and leaves its
// return value in result(). The last two tests set the reorganisation state with bid_setreorg
// instead, to see who waits for it. The lambdas given to run capture nothing, so values pass
// through function statics.
class BidReorg : public test::KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        par = params_t{};
        par.tracelevel = 0;
        // -9 is neither of the results the tests expect, so a task that never got as far as
        // reorgbid cannot pass for a 0 or a 1.
        result() = -9;
    }
    void TearDown() override
    {
        par = params_t{};
        KernelTest::TearDown();
    }
    static int& result()
    {
        static int r;
        return r;
    }
    static void reorg_task() { run([](char*) { result() = reorgbid(); }, TF_SESSION); }
    static std::string traces() { return test::file("trace/syslog_r.vmr"); }
};

std::string bid_of(long i)
{
    char b[16];
    std::snprintf(b, sizeof b, "R%07ld", i);
    return b;
}

std::vector<std::uint8_t> encoded(const char* bid, const char* file, std::int32_t next)
{
    bid_record r{};
    std::snprintf(r.bid, sizeof r.bid, "%s", bid);
    std::snprintf(r.file, sizeof r.file, "%s", file);
    r.next = next;
    std::uint8_t raw[BIDRECSIZE];
    bid_encode(r, raw);
    return {raw, raw + BIDRECSIZE};
}

// Both files at once, chained as bidrein chains them; a record given raw
// (`raw` non-empty) goes in as it is, unlinked.
struct db_builder {
    // Record 0 is the header, so real records start at 1 and a 0 can mean an empty slot or the end
    // of a chain.
    std::vector<std::uint8_t> data = std::vector<std::uint8_t>(BIDRECSIZE, 0);
    std::vector<std::int32_t> slots = std::vector<std::int32_t>(BIDHASHSLOTS, 0);
    long n = 1;
    void add(const std::string& bid, const char* file)
    {
        const std::uint16_t h = strhash(bid.c_str());
        // The new record links to the former head of its slot and then becomes the head, so a
        // chain runs from the newest record to the oldest.
        const auto rec = encoded(bid.c_str(), file, slots[h]);
        data.insert(data.end(), rec.begin(), rec.end());
        slots[h] = std::int32_t(n++);
    }
    void add_raw(const std::vector<std::uint8_t>& rec)
    {
        data.insert(data.end(), rec.begin(), rec.end());
        // An unlinked record still takes up a number. Without this the slots of later records
        // would point one place too low.
        ++n;
    }
    void counter(std::uint16_t c)
    {
        data[28] = std::uint8_t(c);
        data[29] = std::uint8_t(c >> 8);
    }
    void write() const
    {
        // The temporary streams close at the end of their statements, so both files are complete
        // when write returns.
        std::ofstream("bids2.vmr", std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        std::string hash(std::size_t(BIDHASHSIZE), '\0');
        for (int s = 0; s < BIDHASHSLOTS; ++s)
            for (int b = 0; b < 4; ++b)
                hash[std::size_t(s * 4 + b)] = char(std::uint32_t(slots[std::size_t(s)]) >> (8 * b));
        std::ofstream("bidh2.vmr", std::ios::binary).write(hash.data(), std::streamsize(hash.size()));
    }
};

std::string found(const std::string& bid)
{
    const char* f = bidnewfilename(bid.c_str());
    return f ? f : "(unknown)";
}

bid_record record_at(long n)
{
    std::ifstream f("bids2.vmr", std::ios::binary);
    f.seekg(n * BIDRECSIZE);
    std::uint8_t raw[BIDRECSIZE] = {};
    f.read(reinterpret_cast<char*>(raw), BIDRECSIZE);
    bid_record r{};
    bid_decode(raw, r);
    return r;
}

TEST_F(BidReorg, KeepsTheNewestMaxbidsRecordsAfterTheHeader)
{
    db_builder db;
    // Records 1 to 149999 and the header make 150000. With 131072 kept, the first survivor is
    // 150000 - 131072 = 18928, which becomes record 1; bidcount gives 131073 because it includes
    // the header.
    for (long i = 1; i < 150000; ++i) db.add(bid_of(i), "ALL/F");
    db.counter(777);
    db.write();
    par.maxbids = 131072;
    const std::string old = test::file("bids2.vmr");

    reorg_task();
    EXPECT_EQ(result(), 1);
    EXPECT_EQ(bidcount(), 131073);
    EXPECT_EQ(fs::file_size("bidh2.vmr"), std::uintmax_t(BIDHASHSIZE));
    EXPECT_EQ(record_at(1).bid, bid_of(150000 - 131072));
    EXPECT_EQ(record_at(131072).bid, bid_of(149999));
    EXPECT_EQ(test::file("bids2.vmr").substr(0, BIDRECSIZE), old.substr(0, BIDRECSIZE));  // counter 777
    EXPECT_EQ(found(bid_of(18927)), "(unknown)");
    for (long i = 18928; i < 150000; i += 997) ASSERT_EQ(found(bid_of(i)), "ALL/F") << i;
    EXPECT_EQ(found(bid_of(149999)), "ALL/F");
    EXPECT_EQ(test::file("bids2.bak"), old);
    EXPECT_TRUE(fs::exists("bidh2.bak"));
    EXPECT_FALSE(fs::exists("bids2.$$$"));
    EXPECT_FALSE(semalocked("sendlock"));
    const std::string t = traces();
    EXPECT_NE(t.find("#L reorgbid: bidlist"), std::string::npos);
    EXPECT_NE(t.find("#L reorgbid: 131072 bids, 0/0 errors"), std::string::npos);
    EXPECT_NE(t.find("#R reorgbid: BID 20000/150000:R0020000"), std::string::npos);
}

TEST_F(BidReorg, SmallDatabaseIsCopiedWhole)
{
    db_builder db;
    for (long i = 1; i <= 5; ++i) db.add(bid_of(i), "ALL/F");
    db.write();
    reorg_task();
    EXPECT_EQ(result(), 1);
    EXPECT_EQ(bidcount(), 6);
    for (long i = 1; i <= 5; ++i) EXPECT_EQ(found(bid_of(i)), "ALL/F");
}

std::vector<std::uint8_t> with_byte(std::vector<std::uint8_t> r, std::size_t at, std::uint8_t v)
{
    r[at] = v;
    return r;
}

TEST_F(BidReorg, InvalidRecordsAreDroppedAndCounted)
{
    const auto good = encoded("GOOD", "ALL/F", 0);
    // Three of these have a bad BID and three a bad file name, since the zero record counts for
    // both. That gives 3/3 in the trace but only five "er:" lines.
    const std::vector<std::vector<std::uint8_t>> bad = {
        with_byte(good, 0, ' '),                         // BID with a blank
        with_byte(encoded("ABCDEFGHIJKL", "ALL/F", 0), 12, 'X'),  // BID not terminated
        encoded("SHORTFILE", "AB", 0),                   // file of 2 characters
        with_byte(good, 14, 200),                        // file character above 127
        std::vector<std::uint8_t>(BIDRECSIZE, 0),        // zeros: both fields
    };
    db_builder db;
    db.add("KEEP1", "ALL/A");
    for (const auto& r : bad) db.add_raw(r);
    db.add("KEEP2", "DL1ABC/B");
    // Record 99 lies beyond the end of this file. The rewrite must not carry old links over but
    // set each one from the hash it is building.
    db.add_raw(encoded("LOST", "ALL/C", 99));            // unlinked, wrong next
    db.write();

    reorg_task();
    EXPECT_EQ(result(), 1);
    EXPECT_EQ(bidcount(), 4);
    EXPECT_EQ(found("KEEP1"), "ALL/A");
    EXPECT_EQ(found("KEEP2"), "DL1ABC/B");
    EXPECT_EQ(found("LOST"), "ALL/C");                   // linked into the new hash
    EXPECT_EQ(record_at(3).next, 0);
    const std::string t = traces();
    EXPECT_NE(t.find("3 bids, 3/3 errors"), std::string::npos);
    EXPECT_EQ(test::count_of(t, "reorgbid: er:"), 5);
    EXPECT_NE(t.find("er:SHORTFILE:AB"), std::string::npos);
}

TEST_F(BidReorg, DoesNothingWhileSendlockIsHeld)
{
    db_builder db;
    db.add("A1", "ALL/F");
    db.write();
    run([](char*) {
        newprocess(TF_SESSION, 0, [](char*) { ASSERT_EQ(semalock("sendlock"), 1); wdelay(5000); }, "");
        result() = reorgbid();
    }, TF_SESSION);
    EXPECT_EQ(result(), 0);
    EXPECT_FALSE(fs::exists("bids2.bak"));
    // The missing start line shows that reorgbid gives up before it begins any work.
    EXPECT_EQ(traces().find("bidlist"), std::string::npos);
}

TEST_F(BidReorg, FailedRewriteKeepsTheDatabase)
{
    for (const char* blocker : {"bids2.$$$", "bidh2.$$$"}) {
        SCOPED_TRACE(blocker);
        db_builder db;
        db.add("A1", "ALL/F");
        db.add("A2", "ALL/G");
        db.write();
        const std::string data = test::file("bids2.vmr"), hash = test::file("bidh2.vmr");
        // A directory of the same name makes the creation fail. The two rounds stop the data file
        // and the hash file in turn, so the second may fail with a data copy already made.
        fs::create_directory(blocker);         // the temporary file cannot be made
        reorg_task();
        EXPECT_EQ(result(), 0);
        EXPECT_EQ(test::file("bids2.vmr"), data);
        EXPECT_EQ(test::file("bidh2.vmr"), hash);
        EXPECT_FALSE(fs::exists("bids2.bak"));
        // In the first round the name still belongs to the blocking directory, so only a regular
        // file would be a leftover.
        EXPECT_FALSE(fs::is_regular_file("bids2.$$$"));
        EXPECT_FALSE(semalocked("sendlock"));
        EXPECT_EQ(found("A2"), "ALL/G");
        fs::remove(blocker);
    }
}

std::vector<std::string>& events()
{
    static std::vector<std::string> e;
    return e;
}

// Stands for a reorganisation that copies for 10 s and then exchanges the
// files for 10 s.
void fake_reorg(char*)
{
    ASSERT_EQ(semalock("sendlock"), 1);
    // The state is set only while the lock is held: lock, copying (1), exchanging (2), cleared
    // with -1 and 0, then unlock.
    bid_setreorg(tasknum(), 1);
    wdelay(10000);
    events().push_back("exchanging");
    bid_setreorg(tasknum(), 2);
    wdelay(10000);
    events().push_back("done");
    bid_setreorg(-1, 0);
    semaunlock("sendlock");
}

TEST_F(BidReorg, ChangesWaitForTheCopyAndLookupsForTheExchange)
{
    bidinit(1);
    ASSERT_EQ(bidrein("OLD1", "ALL/F"), 1);
    events().clear();
    run([](char*) {
        newprocess(TF_SESSION, 0, fake_reorg, "");
        // Puts the first lookup at about 1 s, well inside the copy, which lasts until 10 s.
        wdelay(1000);
        events().push_back("lookup " + found("OLD1"));       // no wait while copying
        events().push_back(bidrein("NEW1", "ALL/G") ? "added" : "failed");
        events().push_back("lookup " + found("OLD1"));       // waits for the exchange
    }, TF_SESSION);
    // The first lookup answers before "exchanging" at 10 s, while "added" comes only after "done"
    // at 20 s: an addition is held back through both phases.
    const std::vector<std::string> want = {"lookup ALL/F", "exchanging", "done", "added",
                                           "lookup ALL/F"};
    EXPECT_EQ(events(), want);
    EXPECT_EQ(found("NEW1"), "ALL/G");
}

TEST_F(BidReorg, AReorganisationThatDiedHoldsNothingUp)
{
    bidinit(1);
    run([](char*) {
        newprocess(TF_SESSION, 0, [](char*) {
            // Makes sure that the state is set by the lock's holder, as in a real run.
            ASSERT_EQ(semalock("sendlock"), 1);
            // The state names this task, which ends right afterwards. bidrein and the lookup must
            // see that the task is gone instead of waiting for a clearing that never comes.
            bid_setreorg(tasknum(), 2);
        }, "");                                               // ends without clearing
        wdelay(1000);
        EXPECT_EQ(bidrein("AFTER", "ALL/F"), 1);
        EXPECT_EQ(found("AFTER"), "ALL/F");
    }, TF_SESSION);
    // Clears what the dead task left behind, so that later tests start without a reorganisation.
    bid_setreorg(-1, 0);
}

} // namespace
} // namespace vm
