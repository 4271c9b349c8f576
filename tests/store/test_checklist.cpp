// The check list: appended by savemail for bulletins only, rebuilt from the
// board indexes into the same bytes, renumbered, cleaned after a purge, and
// turned from a position or FBB check number into board and number.
#include "store/test_mailfile_fixture.h"

#include "kernel/fname.h"
#include "kernel/sema.h"
#include "store/checklist.h"

namespace vm::test {
namespace {

// Cuts a file into index records of fixed length. An incomplete record at the end is dropped.
std::vector<std::string> records_of(const std::string& path)
{
    const std::string all = file(path);
    std::vector<std::string> out;
    for (std::size_t i = 0; i + INDEXRECORD <= all.size(); i += INDEXRECORD)
        out.push_back(all.substr(i, INDEXRECORD));
    return out;
}

// Reads the number file, four bytes for each number with the lowest first: 02 01 00 00 is 258. The
// bytes are taken as unsigned so that values from 128 up do not turn negative, and the top one is
// widened before it is shifted by 24.
std::vector<std::int32_t> numbers(const std::string& path)
{
    const std::string raw = file(path);
    std::vector<std::int32_t> out;
    for (std::size_t i = 0; i + 4 <= raw.size(); i += 4) {
        const auto* p = reinterpret_cast<const unsigned char*>(raw.data() + i);
        out.push_back(std::int32_t(p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24));
    }
    return out;
}

class CheckList : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        install_listing();
    }
    // Sets the message type and the sending state by hand and then passes the address line to
    // mbsend(). Each call uses up one text from the script, so the test must feed as many as it
    // sends.
    static void send(char type, const char* line)
    {
        session_t* s = cursession();
        s->msgtype = type;
        s->job = J_SEND;
        mbsend(line, 1);
    }
    // Bulletins in ALL and DX and one personal message, stored by savemail.
    static void store_some()
    {
        makeboard("/", "ALL", 30, 1);
        makeboard("/", "DX", 30, 1);
        send('B', "ALL @ WW First");
        send('B', "DX @ WW Second");
        send('P', "DL2XYZ Personal");
        send('B', "ALL @ WW Third");
    }
};

TEST_F(CheckList, SavemailAppendsBulletinsAndTheRebuildGivesTheSameBytes)
{
    script_feed(RADIO, "a\r/EX\rb\r/EX\rc\r/EX\rd\r/EX\r");
    static std::string rebuilt, renumbered;
    in_session([] {
        store_some();
        const std::string list = file("check.vmr"), nums = file("checknum.vmr");
        std::filesystem::remove("check.vmr");
        std::filesystem::remove("checknum.vmr");
        makecheck();
        // Keeps the differing bytes instead of a plain "differs", so that a failure shows what the
        // rebuild wrote.
        rebuilt = file("check.vmr") == list ? "same" : file("check.vmr");
        // makecheck() has written both files by now. Removing the numbers alone tests that they
        // can be made again from an existing list.
        std::filesystem::remove("checknum.vmr");
        create_check_numbers("test");
        renumbered = file("checknum.vmr") == nums ? "same" : "differs";
    });
    const auto recs = records_of("check.vmr");
    // Three records for four messages, as the personal one is not listed. An ASSERT, because the
    // lines below index into the vector.
    ASSERT_EQ(recs.size(), 3u) << radio();
    EXPECT_EQ(recs[0].substr(15, 8), "ALL     ");
    EXPECT_EQ(recs[1].substr(15, 8), "DX      ");
    EXPECT_EQ(recs[2].substr(15, 8), "ALL     ");
    // Numbers count within a board: ALL gets 1, DX starts at 1 again, and the second bulletin in
    // ALL gets 2.
    EXPECT_EQ(numbers("checknum.vmr"), (std::vector<std::int32_t>{1, 1, 2}));
    EXPECT_EQ(rebuilt, "same");
    EXPECT_EQ(renumbered, "same");
    EXPECT_FALSE(std::filesystem::exists("c0_0.$$$"));
    EXPECT_FALSE(std::filesystem::exists("c1_0.$$$"));
}

TEST_F(CheckList, TheStoresHookAppendsRecordAndNumber)
{
    static std::string rec(INDEXRECORD, 'r');
    in_session([] {
        ASSERT_NE(store_hooks.checklist_add, nullptr);
        store_hooks.checklist_add(rec.c_str(), 258);
    });
    EXPECT_EQ(file("check.vmr"), rec);
    // 258 is 0x0102, so the bytes are 02 01 00 00. The length is given because the string would
    // otherwise end at the first zero byte.
    EXPECT_EQ(file("checknum.vmr"), std::string("\x02\x01\x00\x00", 4));
}

TEST_F(CheckList, PurgedRecordsAreDroppedAndTheRestRenumbered)
{
    std::string feed;
    for (int i = 0; i < 14; ++i) feed += "text\r/EX\r";
    script_feed(RADIO, feed);
    static long before = 0, numsbefore = 0;
    in_session([] {
        makeboard("/", "ALL", 30, 1);
        for (int i = 0; i < 14; ++i) send('B', "ALL @ WW Bulletin");
        before = long(file("check.vmr").size());
        numsbefore = long(file("checknum.vmr").size());
        // the nightly purge marks 10 records and still holds its lock
        std::string list = file("check.vmr");
        // Blanks one byte in the records with index 2 to 11, ten in all, which purgecheck() takes
        // as the sign to drop them.
        for (int i = 2; i < 12; ++i) list[std::size_t(i) * INDEXRECORD + 7] = ' ';
        write_file("check.vmr", list);
        // purgecheck() is called with the lock already held, as it is during the purge, and has to
        // finish without waiting for it.
        semalock("purgereorg");
        purgecheck();
        semaunlock("purgereorg");
    });
    EXPECT_EQ(before, 14 * INDEXRECORD);
    // Ten records of 128 bytes are gone from the list, and ten numbers of 4 bytes from the number
    // file. The four left are numbered 11 to 14, so they end at the index's count of 14 and do not
    // keep their old 1, 2, 13 and 14.
    EXPECT_EQ(long(file("check.vmr").size()), before - 1280);
    EXPECT_EQ(long(file("checknum.vmr").size()), numsbefore - 40);
    // the index still holds all 14: the survivors are the oldest two and the newest two
    EXPECT_EQ(numbers("checknum.vmr"), (std::vector<std::int32_t>{11, 12, 13, 14}));
}

TEST_F(CheckList, PositionsAndFbbNumbersOf500Records)
{
    // 500 bulletins of ALL, written in the exact formats
    std::string list, nums;
    for (int i = 0; i < 500; ++i) {
        const std::string subject = "Number " + std::to_string(i + 1);
        index_t r{};
        // The times are 60 seconds apart, so the list runs from the oldest bulletin to the newest.
        std::snprintf(r.name, sizeof r.name, "%s", newfname(1767000000 + 60 * i));
        std::snprintf(r.from, sizeof r.from, "DL1ABC");
        r.mark = '>';
        std::snprintf(r.board, sizeof r.board, "ALL");
        r.boardlife = 30;
        r.type = 'B';
        std::memcpy(r.flags, "!!!!!!!!!!!!!!!", INDEXFLAGS);
        std::snprintf(r.subject, sizeof r.subject, "%s", subject.c_str());
        char rec[INDEXRECORD];
        index_encode(r, rec);
        list.append(rec, INDEXRECORD);
        const std::uint32_t n = std::uint32_t(i + 1);
        // Lowest byte first, the order numbers() reads. The last entry, 500 or 0x1F4, becomes F4
        // 01 00 00.
        const char le[4] = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
        nums.append(le, 4);
    }
    write_file("check.vmr", list);
    write_file("checknum.vmr", nums);
    static std::string newest, oldest, beyond, subject;
    static long fbbpos = 0;
    in_session([] {
        // Positions count back from the end of the list: 1 is the record written last, 500 the
        // first one, and 501 lies beyond it and gives "0".
        newest = checklinetoboard(1);
        // Read before the next lookup, since checklinetoboard() leaves the subject of the bulletin
        // it found in the session.
        subject = cursession()->subject;
        oldest = checklinetoboard(500);
        beyond = checklinetoboard(501);
        fbbpos = fbbposition(100499);
    });
    EXPECT_EQ(newest, "ALL 500");
    EXPECT_EQ(subject, "Number 500");
    EXPECT_EQ(oldest, "ALL 1");
    EXPECT_EQ(beyond, "0");
    EXPECT_EQ(fbbpos, 1);           // 100 499 is the newest bulletin
    EXPECT_NE(radio().find("100499"), std::string::npos) << radio();
}

TEST_F(CheckList, MissingListIsRebuiltByItsJob)
{
    script_feed(RADIO, "a\r/EX\r");
    static std::string answer;
    in_session([] {
        makeboard("/", "ALL", 30, 1);
        send('B', "ALL @ WW Only");
        std::filesystem::remove("check.vmr");
        std::filesystem::remove("checknum.vmr");
        script_clear_output(RADIO);
        // With the list gone, the count is refused with a negative result, and the user is told
        // that a rebuild is under way.
        answer = checkcount(1) < 0 ? "refused" : "counted";
        // Keeps the session alive long enough for the rebuild job to run. The checks below expect
        // both files to be complete by then.
        wdelay(10000);
    });
    EXPECT_EQ(answer, "refused");
    EXPECT_NE(radio().find("The check list is being rebuilt"), std::string::npos) << radio();
    EXPECT_EQ(records_of("check.vmr").size(), 1u);
    EXPECT_EQ(numbers("checknum.vmr"), (std::vector<std::int32_t>{1}));
}

} // namespace
} // namespace vm::test
