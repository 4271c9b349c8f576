// Checking a board's index against its mail files and rebuilding it, by
// itself and by board name; boards of any size.
#include "test_index_fixture.h"

#include "kernel/sema.h"

#include <functional>

namespace vm {
namespace {

constexpr std::int32_t NOW = 1767225600;

// Mail files of a board, `step` seconds apart, ending an hour before NOW.
std::vector<std::string> make_board(const std::string& dir, int count, int step = 240,
                                    test::mail m = test::mail{}) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        // Times rise with i, so names[0] is the oldest: with 5 files 240 seconds apart the first
        // lies 4 * 240 = 960 seconds before the last. The tests rely on this order when they
        // compare names with index records.
        names.push_back(test::name_at(NOW - 3600 - (count - 1 - i) * step));
        // m is the function's own copy, so numbering the subjects does not change the caller's
        // mail. Numbers start at 1, which makes names[4] "Message 5".
        m.subject = "Message " + std::to_string(i + 1);
        test::write_boxfile(dir + "/" + names.back(), test::mailtext(m));
    }
    return names;
}

class Rebuild : public test::IndexTest {
protected:
    // The base SetUp empties the tree and resets the BID hooks, so it has to run before the BID
    // database and the board are set up. DX is the one board added, and reorgboard later reports
    // it as board 1.
    void SetUp() override {
        IndexTest::SetUp();
        bidinit(1);
        addtree("DX", 1, 999);
        sorttree();
    }
    static int create(int rebuild, const char* board = "DX", const char* dir = "info/dx") {
        // -9 is a result no test expects, so a session that ends before createdirlist returns
        // cannot pass as success.
        int result = -9;
        in_session([&] {
            use_board(board, dir);
            result = createdirlist(rebuild);
            // createdirlist takes the board lock itself and must have given it back by the time it
            // returns, whatever its result.
            EXPECT_FALSE(semalocked(board));
        });
        return result;
    }
    static std::vector<std::string> names_in(const std::string& index) {
        std::vector<std::string> out;
        for (const auto& r : test::records_of(index)) out.push_back(r.substr(0, 7));
        return out;
    }
    // Mail files have lower-case names on disk while the index holds them in upper case, so
    // expected names are converted before comparing.
    static std::vector<std::string> upper(const std::vector<std::string>& names) {
        std::vector<std::string> out;
        for (const auto& n : names) out.push_back(test::upper(n));
        return out;
    }
};

TEST_F(Rebuild, BuildsTheIndexFromTheMailFiles) {
    const auto names = make_board("info/dx", 5);
    EXPECT_EQ(create(1), 1);
    EXPECT_EQ(names_in("info/dx/list.vmr"), upper(names));
    const auto recs = test::records_of("info/dx/list.vmr");
    // The mails are addressed to ALL, yet the record carries DX: the board field comes from the
    // board being indexed, not from the mail header.
    EXPECT_EQ(recs[0].substr(15, 8), "DX      ");     // the board's short name
    EXPECT_EQ(recs[4].substr(78, 9), "Message 5");
    EXPECT_FALSE(std::filesystem::exists("info/dx/list.$$$"));
    EXPECT_FALSE(std::filesystem::exists("check.vmr"));
}

// A file without a usable header is deleted from the directory, not merely left out of the index.
// The remaining records keep their order.
TEST_F(Rebuild, UnusableFilesAreDroppedFromTheRebuild) {
    auto names = make_board("info/dx", 4);
    test::write_boxfile("info/dx/" + names[1], "garbage\r\n");
    EXPECT_EQ(create(1), 1);
    EXPECT_FALSE(std::filesystem::exists("info/dx/" + names[1]));
    names.erase(names.begin() + 1);
    EXPECT_EQ(names_in("info/dx/list.vmr"), upper(names));
}

// With no mail file to index the call returns 0 and leaves list.vmr as it is, even though these
// three bytes are no valid record. Compare the next test, where mail files exist but none is
// usable.
TEST_F(Rebuild, ADirectoryWithoutMailKeepsItsIndex) {
    std::filesystem::create_directories("info/dx");
    test::write_boxfile("info/dx/list.vmr", "old");
    EXPECT_EQ(create(1), 0);
    EXPECT_EQ(test::file("info/dx/list.vmr"), "old");
}

// Here there are files to go through, so the rebuild runs and returns 1. It ends with no record at
// all, and the old index is removed rather than kept or left empty.
TEST_F(Rebuild, AnIndexWithoutRecordsIsRemoved) {
    const auto names = make_board("info/dx", 2);
    for (const auto& n : names) test::write_boxfile("info/dx/" + n, "\r\n");
    test::write_boxfile("info/dx/list.vmr", "old");
    EXPECT_EQ(create(1), 1);
    EXPECT_FALSE(std::filesystem::exists("info/dx/list.vmr"));
}

// Three files share one BID. The oldest is met first and keeps it, the later ones count as copies
// and lose their records, and the BID database ends up pointing to the surviving file by board and
// upper-case name.
TEST_F(Rebuild, BidMode1DeletesTheSecondCopy) {
    test::mail m;
    m.bid = "SAME1DL1ABC";
    const auto names = make_board("info/dx", 3, 240, m);
    EXPECT_EQ(create(1), 1);
    EXPECT_EQ(names_in("info/dx/list.vmr"), upper({names[0]}));
    EXPECT_FALSE(std::filesystem::exists("info/dx/" + names[2]));
    in_session([&] {
        EXPECT_EQ(std::string(bidnewfilename("SAME1DL1ABC")), "DX/" + test::upper(names[0]));
    });
}

struct validity_case {
    const char* title;
    std::function<void(std::string&)> change;    // of the index's bytes
    int smoothheader;
    bool writing;                                // the newest file is being written
    bool rebuilt;
};

// Starts each case from a valid index of three records, 384 bytes, damages it and calls
// createdirlist(0), which rebuilds just when the check fails. A missing record is tolerated if it
// belongs to the newest file while that is still being written; two missing records, or a partial
// one, are not.
TEST_F(Rebuild, ValidityOfAnIndex) {
    const validity_case cases[] = {
        {"intact", [](std::string&) {}, 0, false, false},
        {"3 files, 2 records", [](std::string& x) { x.resize(2 * INDEXRECORD); }, 0, false, true},
        {"3 files, 2 records, third being written",
         [](std::string& x) { x.resize(2 * INDEXRECORD); }, 0, true, false},
        {"3 files, 1 record, third being written",
         [](std::string& x) { x.resize(INDEXRECORD); }, 0, true, true},
        {"byte 77 is no '-'", [](std::string& x) { x[INDEXRECORD + 77] = '+'; }, 0, false, true},
        {"byte 23 is no '~'", [](std::string& x) { x[23] = ' '; }, 0, false, true},
        {"another board", [](std::string& x) { x.replace(15, 2, "DL"); }, 0, false, true},
        {"another board, smooth headers", [](std::string& x) { x.replace(15, 2, "DL"); }, 1, false,
         false},
        {"name in other case", [](std::string& x) {
             // Lower-cases the name of the first record alone. Names are compared without regard
             // to case, so the index must be left byte for byte as it is.
             for (int i = 0; i < 7; ++i) x[std::size_t(i)] = char(std::tolower(x[std::size_t(i)]));
         }, 0, false, false},
        {"another name", [](std::string& x) { x[INDEXRECORD + 6] = '~'; }, 0, false, true},
        {"a record too many", [](std::string& x) { x += x.substr(0, INDEXRECORD); }, 0, false, true},
        {"half a record behind", [](std::string& x) { x += "Q1"; }, 0, false, true},
        {"half a record, third being written",
         [](std::string& x) { x.resize(2 * INDEXRECORD + 60); }, 0, true, true},
        {"no index", [](std::string& x) { x.clear(); }, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Directory and trace log are cleared because the checks below search the whole log and
        // compare the whole board; leftovers of an earlier case would be counted.
        std::filesystem::remove_all("info");
        std::filesystem::remove("trace/syslog_r.vmr");
        const auto names = make_board("info/dx", 3);
        ASSERT_EQ(create(1), 1);
        std::string index = test::file("info/dx/list.vmr");
        c.change(index);
        // An emptied string stands for a missing index, so the file is removed instead of being
        // written with no bytes.
        if (index.empty()) std::filesystem::remove("info/dx/list.vmr");
        else test::write_boxfile("info/dx/list.vmr", index);
        par.smoothheader = c.smoothheader;
        int result = -9;
        const std::string newest = "info/dx/" + names[2];
        in_session([&] {
            // The file has to stay open across createdirlist, since the open handle is what marks
            // the message as still being written.
            FILE* writing = c.writing ? s_fopen(newest.c_str(), "lw+t") : nullptr;
            use_board("DX", "info/dx");
            result = createdirlist(0);
            if (writing) s_fclose(writing);
        });
        EXPECT_EQ(result, c.rebuilt ? 1 : 0);
        const bool creating = traces().find("creating info/dx/list.vmr") != std::string::npos;
        // The "creating" line is expected when an existing index is replaced, not when none was
        // there. For the same reason the first build of the case leaves no such line to confuse
        // this search.
        EXPECT_EQ(creating, c.rebuilt && !index.empty());
        // An accepted index must be untouched. A rebuilt one lists the files present, but leaves
        // out the newest while it is being written.
        if (!c.rebuilt) EXPECT_EQ(test::file("info/dx/list.vmr"), index);
        else if (c.writing) EXPECT_EQ(names_in("info/dx/list.vmr"), upper({names[0], names[1]}));
        else EXPECT_EQ(names_in("info/dx/list.vmr"), upper(names));
    }
}

TEST_F(Rebuild, WaitsForTheBoardLock) {
    make_board("info/dx", 2);
    // Static because the task function is passed as a plain function pointer and its lambda cannot
    // capture a local. It is reset below as statics outlive a test run.
    static bool released;
    released = false;
    in_session([] {
        newprocess(0, 0, [](char*) {
            semalock("DX");
            wdelay(4000);
            // Set before the unlock, so whoever gets the lock next is sure to see it as true.
            released = true;
            semaunlock("DX");
        }, "");
        // Lets the other task run and take the lock first; without this pause createdirlist could
        // get the lock at once and the test would show nothing.
        wdelay(10);
        use_board("DX", "info/dx");
        EXPECT_EQ(createdirlist(1), 1);
        EXPECT_TRUE(released);
    });
}

// At 150 seconds apart the 10000 files span a little over 17 days, and the index holds 10000 * 128
// = 1280000 bytes. Names are compared after the first build, the record count after the repair.
TEST_F(Rebuild, TenThousandMessagesRebuildAndReorganise) {
    constexpr int N = 10000;
    const auto names = make_board("info/dx", N, 150);
    EXPECT_EQ(create(1), 1);
    EXPECT_EQ(names_in("info/dx/list.vmr"), upper(names));
    // Dropping the last record makes it invalid; the reorganisation repairs it.
    std::string index = test::file("info/dx/list.vmr");
    index.resize(index.size() - INDEXRECORD);
    test::write_boxfile("info/dx/list.vmr", index);
    in_session([] {
        EXPECT_EQ(reorgboard("DX", 0), 1);
        EXPECT_EQ(cursession()->boardnum, 1);
    });
    EXPECT_EQ(test::records_of("info/dx/list.vmr").size(), std::size_t(N));
}

// reorgboard finds the directory from the name and sets the session's paths itself, so use_board
// is not called. A mailbox works like a board but has boardnum 0; an unknown name returns 0 and
// also leaves boardnum at 0. Neither directory has an index beforehand, so mode 0 builds both.
TEST_F(Rebuild, ReorgboardSelectsBoardsAndMailboxes) {
    make_board("info/dx", 2);
    test::mail m;
    m.to = "DL2XYZ";
    const auto mine = make_board("user/dl2xyz", 2, 240, m);
    in_session([] {
        session_t* s = cursession();
        s->sysop = 1;
        EXPECT_EQ(reorgboard("DX", 0), 1);
        EXPECT_STREQ(s->dirmask, "info/dx/*.*");
        EXPECT_STREQ(s->listpath, "info/dx/list.vmr");
        EXPECT_EQ(reorgboard("DL2XYZ", 0), 1);
        EXPECT_EQ(s->boardnum, 0);
        EXPECT_STREQ(s->listpath, "user/dl2xyz/list.vmr");
        EXPECT_EQ(reorgboard("NOSUCH", 0), 0);
        EXPECT_EQ(s->boardnum, 0);
    });
    EXPECT_EQ(test::records_of("info/dx/list.vmr").size(), 2u);
    EXPECT_EQ(names_in("user/dl2xyz/list.vmr"), upper(mine));
    EXPECT_NE(traces().find("#R reorgboard: DX"), std::string::npos);
    EXPECT_NE(traces().find("#R reorgboard: DL2XYZ"), std::string::npos);
}

TEST_F(Rebuild, ReorgboardWithBidMode2RefreshesReferences) {
    test::mail m;
    m.bid = "REF1DL1ABC";
    const auto names = make_board("info/dx", 1, 240, m);
    in_session([&] {
        // Points the BID at a different file first, so the final check can succeed just if the
        // reorganisation replaces the reference with the board's own file.
        bidrein("REF1DL1ABC", "TMP/Z000000");
        EXPECT_EQ(reorgboard("DX", 2), 1);
        EXPECT_EQ(std::string(bidnewfilename("REF1DL1ABC")), "DX/" + test::upper(names[0]));
    });
}

} // namespace
} // namespace vm
