// Appending a new message's record: its number, and the waits that keep it
// out of an index being rebuilt and out of boards while the global lists
// are rewritten.
#include "test_index_fixture.h"

#include "kernel/sema.h"

namespace vm {
namespace {

// 2026-01-01 00:00 UTC; the mail files are named for one minute earlier.
constexpr std::int32_t NOW = 1767225600;

struct blocker {
    const char* lock = nullptr;    // named lock held for a while
    bool disable = false;          // or the box disabled for a while
    bool done = false;             // set just before it lets go
};

// Shared by the test and blocking_task, whose start function receives no more than a char*.
blocker& blk() {
    static blocker b;
    return b;
}

// Holds whatever blk() asks for during a delay of 5000. `done` is set before the lock or the
// disable is given up, so an append that had to wait sees true on return and one that went
// straight through sees false.
void blocking_task(char*) {
    if (blk().lock) semalock(blk().lock);
    if (blk().disable) par.disable = 1;
    wdelay(5000);
    blk().done = true;
    if (blk().lock) semaunlock(blk().lock);
    par.disable = 0;
}

class AppendDirlist : public test::IndexTest {
protected:
    void SetUp() override {
        IndexTest::SetUp();
        bidinit(1);
        // The static survives from test to test, so it is put back to "blocks nothing".
        blk() = blocker{};
    }
    // Stores one mail file in `dir` and appends it; returns the number.
    static long append(const std::string& board, const std::string& dir, bool mailbox,
                       const test::mail& m, bool with_blocker = false, bool* done_r = nullptr) {
        const std::string n = test::name_at(NOW - 60);
        test::write_boxfile(dir + "/" + n, test::mailtext(m));
        long number = -1;
        in_session([&] {
            if (with_blocker) {
                newprocess(0, 0, blocking_task, "");
                // Lets the blocker run up to its own delay, so that the lock or the disable is in
                // force before the append starts.
                wdelay(10);
            }
            session_t* s = cursession();
            use_board(board.c_str(), dir.c_str());
            // Decides which waits apply: a mailbox is exempt from some that hold up a board, as
            // the table in the last test shows.
            s->userboard = mailbox;
            // appenddirlist is not given a file name; it takes it from the session, so this must
            // be set before the call.
            std::snprintf(s->mailname, sizeof s->mailname, "%s", n.c_str());
            number = appenddirlist(1);
            // Read at once after the return. Later the blocker finishes in any case, and the flag
            // would say nothing about waiting.
            if (done_r) *done_r = blk().done;   // had the blocker let go yet?
        });
        return number;
    }
};

TEST_F(AppendDirlist, ReturnsTheNewMessageNumber) {
    test::write_boxfile("info/all/list.vmr", std::string(2 * INDEXRECORD, 'r'));
    // Two records are in place, so the appended one is number 3.
    EXPECT_EQ(append("ALL", "info/all", false, test::mail{}), 3);
    const auto recs = test::records_of("info/all/list.vmr");
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[2].substr(0, 7), test::upper(test::name_at(NOW - 60)));
    // A board message enters the check list too, as an identical record.
    EXPECT_EQ(test::file("check.vmr"), recs[2]);
}

TEST_F(AppendDirlist, CreatesAMissingIndex) {
    EXPECT_EQ(append("ALL", "info/all", false, test::mail{}), 1);
    EXPECT_EQ(test::records_of("info/all/list.vmr").size(), 1u);
}

TEST_F(AppendDirlist, KeepsTheSessionsType) {
    test::mail m;
    m.typeflags = "B!!!!!";
    const std::string n = test::name_at(NOW - 60);
    test::write_boxfile("info/all/" + n, test::mailtext(m));
    in_session([&] {
        session_t* s = cursession();
        use_board("ALL", "info/all");
        std::snprintf(s->mailname, sizeof s->mailname, "%s", n.c_str());
        // Deliberately different from the B in the mail file. The record must show the session's
        // value, which is how add_dirlist behaves with keeptype set.
        s->msgtype = 'A';
        EXPECT_EQ(appenddirlist(0), 1);
    });
    EXPECT_EQ(test::records_of("info/all/list.vmr")[0][61], 'A');
}

TEST_F(AppendDirlist, RefusedMessageHasNoNumber) {
    // The index already holds records: its length is no message number.
    test::write_boxfile("info/all/list.vmr", std::string(5 * INDEXRECORD, 'r'));
    test::mail empty;
    // A size of 0 makes the mail file unusable, so nothing is appended. The result must then be 0
    // and not 5, the number of records already there.
    empty.size = 0;
    EXPECT_EQ(append("ALL", "info/all", false, empty), 0);
    EXPECT_EQ(test::records_of("info/all/list.vmr").size(), 5u);
}

// `lock` and `disable` say what the blocker holds, `mailbox` which kind of target is appended to,
// and `waits` whether the append may return only after the blocker has let go.
struct wait_case {
    const char* title;
    const char* lock;
    bool disable;
    bool mailbox;
    bool waits;
};

TEST_F(AppendDirlist, WaitsForRebuildSendlockAndDisable) {
    // A board waits for a lock of its own name, for sendlock and for the disable. A mailbox waits
    // only for the lock of its own name. A lock on another board, here DX, holds up nobody else.
    const wait_case cases[] = {
        {"board being rebuilt", "ALL", false, false, true},
        {"mailbox being rebuilt", "DL2XYZ", false, true, true},
        {"sendlock, board", "sendlock", false, false, true},
        {"sendlock, mailbox", "sendlock", false, true, false},
        {"disabled, board", nullptr, true, false, true},
        {"disabled, mailbox", nullptr, true, true, false},
        {"another board being rebuilt", "DX", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // With both trees removed the append always starts a new index, so the number is 1 in each
        // case, whether it waited or not.
        std::filesystem::remove_all("info");
        std::filesystem::remove_all("user");
        blk() = blocker{c.lock, c.disable, false};
        test::mail m;
        if (c.mailbox) m.to = "DL2XYZ";
        bool waited = false;
        const long number = c.mailbox ? append("DL2XYZ", "user/dl2xyz", true, m, true, &waited)
                                      : append("ALL", "info/all", false, m, true, &waited);
        EXPECT_EQ(number, 1);
        EXPECT_EQ(waited, c.waits);
    }
}

} // namespace
} // namespace vm
