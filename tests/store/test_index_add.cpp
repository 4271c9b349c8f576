// The indexer: one mail file becomes one record; its BID is settled with
// the BID database by mode; unusable files are deleted; a new bulletin also
// goes to the check list.
#include "test_index_fixture.h"

#include "kernel/sema.h"

namespace vm {
namespace {

// 2026-01-01 00:00 UTC. File names are derived from times shortly before it, so they belong to the
// end of 2025.
constexpr std::int32_t NOW = 1767225600;

// Fixture for indexing one mail file into board ALL. `name` is the bare file name that add_dirlist
// expects, and `path` is the same file as the test has to write it.
class AddDirlist : public test::IndexTest {
protected:
    void SetUp() override {
        IndexTest::SetUp();
        // add_dirlist looks BIDs up in the database, so it has to be set up before any indexing.
        bidinit(1);
        name = test::name_at(NOW - 3600);
        path = "info/all/" + name;
    }
    // Indexes `name` of info/all into a fresh "info/all/list.vmr".
    long index_one(int tocheck, int bidmode, int keeptype = 0) {
        // -1 is neither a message number nor the 0 of a refused file, so it shows that add_dirlist
        // was never reached.
        long number = -1;
        const std::string n = name;
        in_session([&] {
            use_board("ALL", "info/all");
            // Opened for appending: records already in the list stay, and the returned number
            // counts them. With 299 in place the new one is 300.
            FILE* f = s_fopen("info/all/list.vmr", "sab");
            // A failed ASSERT leaves only this lambda, not the test; the caller then sees the -1.
            ASSERT_NE(f, nullptr);
            number = add_dirlist(n.c_str(), f, tocheck, bidmode, keeptype);
            s_fclose(f);
        });
        return number;
    }
    // Returns the newest record, or an empty string when there is none, so that a missing record
    // fails a comparison instead of reading past the end.
    std::string record() {
        auto recs = test::records_of("info/all/list.vmr");
        return recs.empty() ? "" : recs.back();
    }
    std::string name, path;
};

TEST_F(AddDirlist, WritesTheRecordOfAMailFile) {
    test::mail m;
    m.bid = "12345DL1ABC";
    m.tilde = "DB0XYZ";
    m.at = "DL.EU";
    m.lines = 300;
    m.size = 2000000;
    m.typeflags = "B!!!7!";
    m.fwdline = "*E";
    m.subject = "Tab\there   ";
    test::write_boxfile(path, test::mailtext(m));
    EXPECT_EQ(index_one(0, 0), 1);
    const std::string rec = record();
    ASSERT_EQ(rec.size(), 128u);
    // How the fields are derived: "*E" in the forward line gives the mark E, "DL.EU" is cut to its
    // first part and padded to six, and 300 lines appear as " 30". The short type flags are filled
    // up with '!', and their 7 puts "(7+) " before the subject. The tab becomes a dot and trailing
    // blanks go. "(7+) Tab.here" has 13 characters, hence 48 - 13 blanks to fill the field.
    const std::string want = test::upper(name) + "<DL1ABC" + "E" + "ALL     " + "~DB0XYZ" + "@DL    " +
                             "$12345DL1ABC " + "# 30" + "%#Ma0B" + "|B!!!7!!!!!!!!!!!-" +
                             "(7+) Tab.here" + std::string(48 - 13, ' ') + "\r\n";
    EXPECT_EQ(rec, want);
}

TEST_F(AddDirlist, MailboxRecordCarriesTheReadMark) {
    test::mail m;
    m.to = "DL2XYZ";
    m.typeflags = "P!!!!!";
    m.readline = "DL2XYZ ";
    name = test::name_at(NOW - 60);
    test::write_boxfile("user/dl2xyz/" + name, test::mailtext(m));
    in_session([&] {
        session_t* s = cursession();
        use_board("DL2XYZ", "user/dl2xyz");
        // Marks the current board as a mailbox. The call below still passes tocheck = 1, so the
        // missing check.vmr at the end is due to the mailbox and not to the argument.
        s->userboard = 1;
        FILE* f = s_fopen("user/dl2xyz/list.vmr", "sab");
        EXPECT_EQ(add_dirlist(name.c_str(), f, 1, 0, 0), 1);
        s_fclose(f);
    });
    const auto recs = test::records_of("user/dl2xyz/list.vmr");
    ASSERT_EQ(recs.size(), 1u);
    // The addressee field starts at offset 15 and is eight wide. A call has at most six characters
    // here, which leaves the last column free for the R taken from the read line.
    EXPECT_EQ(recs[0].substr(15, 8), "DL2XYZ R");
    EXPECT_EQ(recs[0][61], 'P');
    EXPECT_FALSE(std::filesystem::exists("check.vmr"));   // mailboxes are not checked
}

// One starting state of the BID database and the state expected after indexing. The word "self"
// stands for the reference to the file being indexed, whose name is only known at run time.
struct bid_case {
    const char* title;
    int tocheck, bidmode;
    const char* before;      // reference in the database, null: BID unknown
    bool kept;               // file and record stay
    const char* after;       // reference afterwards, null: still unknown
};

TEST_F(AddDirlist, BidModes) {
    // References have the form board/NAME with the name in upper case, while the file on disk
    // keeps the name as name_at gave it.
    const std::string self = "ALL/" + test::upper(name);
    // Mode 0 leaves the database alone, mode 1 treats a BID that points to another file as a
    // duplicate and deletes the new file, and mode 2 overwrites the reference. With tocheck set,
    // mode 0 no longer leaves it alone: an unknown BID is entered and an old reference replaced.
    const bid_case cases[] = {
        {"0: database untouched", 0, 0, "ALL/Z000000", true, "ALL/Z000000"},
        {"0: unknown stays unknown", 0, 0, nullptr, true, nullptr},
        {"1: unknown is entered", 0, 1, nullptr, true, "self"},
        {"1: copy of another file is deleted", 0, 1, "ALL/Z000000", false, "ALL/Z000000"},
        {"1: reference to this file is no copy", 0, 1, "self", true, "self"},
        {"2: reference refreshed", 0, 2, "ALL/Z000000", true, "self"},
        {"check: unknown is entered", 1, 0, nullptr, true, "self"},
        {"check: reference refreshed", 1, 0, "TMP/Z000000", true, "self"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Clears the list as well as the mail file, so a kept message is number 1 in every round.
        std::filesystem::remove_all("info");
        // The database lives on through the loop, so each case needs a BID of its own; otherwise
        // an entry from one case would be the starting state of the next.
        const std::string bid = "B" + std::to_string(++n) + "DL1ABC";
        test::mail m;
        m.bid = bid;
        test::write_boxfile(path, test::mailtext(m));
        auto ref = [&](const char* r) { return std::string(std::strcmp(r, "self") ? r : self.c_str()); };
        in_session([&] {
            // Skipped for a null `before`, which leaves the BID unknown.
            if (c.before) bidrein(bid.c_str(), ref(c.before).c_str());
        });
        const long number = index_one(c.tocheck, c.bidmode);
        // A deleted duplicate returns 0, and neither its file nor a record may remain.
        EXPECT_EQ(number, c.kept ? 1 : 0);
        EXPECT_EQ(std::filesystem::exists(path), c.kept);
        EXPECT_EQ(test::records_of("info/all/list.vmr").size(), c.kept ? 1u : 0u);
        in_session([&] {
            const char* now = bidnewfilename(bid.c_str());
            if (!c.after) EXPECT_EQ(now, nullptr);
            else {
                ASSERT_NE(now, nullptr);
                EXPECT_EQ(std::string(now), ref(c.after));
            }
        });
    }
    // B4 belongs to the fourth case, the only one in which the file is deleted; the deletion must
    // leave a trace.
    EXPECT_NE(traces().find(">ALL $B4DL1ABC"), std::string::npos);
}

struct unusable_case {
    const char* title;
    std::string text;
};

TEST_F(AddDirlist, UnusableMailFilesAreDeleted) {
    test::mail good;
    good.bid = "XYZ";
    test::mail nosize = good;
    nosize.size = 0;
    const std::string full = test::mailtext(good);
    // Only a cutting position: the "no subject line" case keeps the text before it and loses
    // everything from there on.
    const std::size_t line4 = full.find("Hello world");
    // Each text is damaged in a different place. The first case replaces the header by an empty
    // line and keeps the rest, and the last has no content at all.
    const unusable_case cases[] = {
        {"no addressee", "\r\n" + full.substr(full.find("\r\n") + 2)},
        {"size 0", test::mailtext(nosize)},
        {"only the header", test::header_of(good) + "\r\n"},
        {"no subject line", full.substr(0, line4)},
        {"empty file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        std::filesystem::remove_all("info");
        test::write_boxfile(path, c.text);
        // The same 0 is returned for files that are merely skipped, so the deletion has to be
        // checked separately.
        EXPECT_EQ(index_one(0, 0), 0);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_TRUE(test::records_of("info/all/list.vmr").empty());
    }
    EXPECT_NE(traces().find("#S add_dirlist: DL1ABC>ALL $XYZ"), std::string::npos);
}

TEST_F(AddDirlist, SkipsAFileBeingWritten) {
    test::write_boxfile(path, test::mailtext(test::mail{}));
    in_session([&] {
        use_board("ALL", "info/all");
        // Kept open with a lock until after the call, so add_dirlist meets a file that is in use.
        FILE* mailf = s_fopen(path.c_str(), "lw+t");
        ASSERT_NE(mailf, nullptr);
        FILE* f = s_fopen("info/all/list.vmr", "sab");
        EXPECT_EQ(add_dirlist(name.c_str(), f, 0, 0, 0), 0);
        s_fclose(f);
        s_fclose(mailf);
    });
    // Being busy must not be confused with being unusable: both return 0, but here the file has to
    // survive so that it can be indexed later.
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(test::records_of("info/all/list.vmr").empty());
    EXPECT_NE(traces().find("#R add_dirlist: sema_access"), std::string::npos);
}

TEST_F(AddDirlist, IgnoresNamesThatAreNotSevenCharacters) {
    test::write_boxfile("info/all/abcdef", test::mailtext(test::mail{}));
    in_session([&] {
        use_board("ALL", "info/all");
        FILE* f = s_fopen("info/all/list.vmr", "sab");
        EXPECT_EQ(add_dirlist("abcdef", f, 0, 0, 0), 0);
        s_fclose(f);
    });
    // The content is a valid message, so the name alone is the reason for the 0. Such a file is
    // left in place, not deleted like an unusable one.
    EXPECT_TRUE(std::filesystem::exists("info/all/abcdef"));
}

TEST_F(AddDirlist, KeepsOrigtoAndWithKeeptypeTheType) {
    test::write_boxfile(path, test::mailtext(test::mail{}));
    for (int keep : {0, 1}) {
        SCOPED_TRACE(keep);
        std::filesystem::remove("info/all/list.vmr");
        const std::string n = name;
        in_session([&] {
            session_t* s = cursession();
            use_board("ALL", "info/all");
            // Values that do not occur in the mail file, so it is visible afterwards whether
            // indexing replaced them. origto must survive in both rounds, but msgtype only when
            // `keep` is 1; otherwise it becomes the B of the file.
            std::strcpy(s->origto, "CONVTO");
            s->msgtype = 'A';
            FILE* f = s_fopen("info/all/list.vmr", "sab");
            add_dirlist(n.c_str(), f, 0, 0, keep);
            s_fclose(f);
            EXPECT_STREQ(s->origto, "CONVTO");
            EXPECT_EQ(s->msgtype, keep ? 'A' : 'B');
        });
        EXPECT_EQ(record()[61], keep ? 'A' : 'B');
    }
}

TEST_F(AddDirlist, BulletinGoesToTheCheckList) {
    test::write_boxfile("check.vmr", std::string(INDEXRECORD * 2, 'c'));
    // Eight bytes are two numbers of four bytes, matching the two records already in check.vmr.
    // Record n of one file belongs to number n of the other, so both must grow together.
    test::write_boxfile("checknum.vmr", std::string(8, '\0'));
    test::write_boxfile(path, test::mailtext(test::mail{}));
    // Makes the new message number 300, which does not fit into one byte and so reveals the byte
    // order: 300 is 0x012c, stored as 2c 01 00 00.
    test::write_boxfile("info/all/list.vmr", std::string(INDEXRECORD * 299, 'r'));
    EXPECT_EQ(index_one(1, 0), 300);
    const std::string check = test::file("check.vmr");
    ASSERT_EQ(check.size(), 3u * INDEXRECORD);
    // The check list receives the very same bytes as the board's list.
    EXPECT_EQ(check.substr(2 * INDEXRECORD), record());
    const std::string nums = test::file("checknum.vmr");
    ASSERT_EQ(nums.size(), 12u);
    EXPECT_EQ(nums.substr(8), std::string("\x2c\x01\x00\x00", 4));   // 300, little-endian
}

// The check list held by another task (a rebuild) is retried until it is free.
bool& holder_done() {
    // The holder task is started from a lambda without captures, so the flag is shared through a
    // static.
    static bool done;
    return done;
}

TEST_F(AddDirlist, CheckListWaitsWhileAnotherTaskHoldsIt) {
    test::write_boxfile(path, test::mailtext(test::mail{}));
    holder_done() = false;
    in_session([&] {
        newprocess(0, 0, [](char*) {
            FILE* f = s_fopen("check.vmr", "lwb");
            wdelay(3000);
            // Set before the file is closed. Whoever gets the check list after waiting must
            // therefore find it true.
            holder_done() = true;
            s_fclose(f);
        }, "");
        // Gives the holder time to open check.vmr first; without this pause add_dirlist could
        // finish before there is anything to wait for.
        wdelay(10);
        use_board("ALL", "info/all");
        FILE* f = s_fopen("info/all/list.vmr", "sab");
        EXPECT_EQ(add_dirlist(name.c_str(), f, 1, 0, 0), 1);
        EXPECT_TRUE(holder_done());
        s_fclose(f);
    });
    // The record arrived exactly once, despite the retries.
    EXPECT_EQ(test::file("check.vmr"), record());
}

} // namespace
} // namespace vm
