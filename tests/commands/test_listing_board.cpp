// DIR and LIST of one board or mailbox: ranges, search texts, erased, held
// and read messages, the REJECT list, sub-boards, and the texts for an
// empty listing.
#include "test_listing_fixture.h"

#include "commands/session.h"
#include "kernel/strutil.h"
#include "users/userdb.h"

#include <sstream>
#include <vector>

namespace vm::test {
namespace {

// The message numbers of the listing lines ("%4ld" at line start).
std::vector<int> numbers_of(const std::string& text)
{
    // Numbers are returned in the order printed and duplicates are kept, so a listing over two
    // boards can give 1 twice.
    std::vector<int> n;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 4 || line[0] == '[') continue;
        const std::string head = line.substr(0, 4);
        // Only the four number columns are looked at, since the sender may follow directly: "
        // 7DL2XYZ" gives the head "   7" and the number 7. A head with any other character belongs
        // to a header or a text line.
        if (head.find_first_not_of(" 0123456789") != std::string::npos) continue;
        // Four blanks pass the test above, and stoi would throw on them.
        if (head.find_first_of("0123456789") == std::string::npos) continue;
        n.push_back(std::stoi(head));
    }
    return n;
}

// Board ALL: 8 bulletins, DL2XYZ and DL3XYZ in turn, number 6 erased; DX
// and DX/CONTEST one each; the mailbox of DL1ABC: one read, one unread.
void mailboxes()
{
    for (int k = 0; k < 8; ++k) {
        // Even k is DL2XYZ, odd k is DL3XYZ, and the subject carries k + 1. With number 6 erased,
        // DL3XYZ keeps 2, 4 and 8, the numbers the sender searches expect.
        mail m = bulletin(k % 2 ? "DL3XYZ" : "DL2XYZ", "Msg " + std::to_string(k + 1));
        if (k == 5) m.fwdline = "*E";
        // One minute apart, so that the order in time equals the message number.
        put_mail("info/all", T0 + 60 * k, m);
    }
    put_mail("info/dx", T0, bulletin("DL2XYZ", "Dx news", "DX"));
    put_mail("info/dx/contest", T0 + 60, bulletin("DL2XYZ", "Contest", "CONTEST"));
    // A board that exists but is empty answers [53]; an unknown name such as NOSUCH answers [35].
    std::filesystem::create_directories("info/empty");
    mail read = bulletin("DL2XYZ", "Seen", "DL1ABC");
    // The call of the addressee in the read line makes this mail count as read, which is what
    // option -g hides.
    read.readline = "DL1ABC ";
    read.typeflags = "P!!!!!";
    put_mail("user/dl1abc", T0, read);
    mail unread = bulletin("DL3XYZ", "New", "DL1ABC");
    unread.typeflags = "P!!!!!";
    put_mail("user/dl1abc", T0 + 60, unread);
}

struct range_case {
    const char* line;
    std::vector<int> want;
    const char* text = nullptr;     // a marker that must be printed
};

// Numbers stay fixed when a message is hidden: 6 is skipped, not reused. "-5" counts visible
// messages, so without -v it reaches back to 3, with -v to 4. Search texts ignore letter case
// ("MSG 3" finds "Msg 3") and may be joined with a range, which leaves 2 and 4 of the DL3XYZ
// messages. With -s each board starts again at 1.
const range_case range_cases[] = {
    {"DIR ALL", {1, 2, 3, 4, 5, 7, 8}},
    {"DIR -v ALL", {1, 2, 3, 4, 5, 6, 7, 8}},
    {"DIR ALL -5", {3, 4, 5, 7, 8}},             // the last five visible ones
    {"DIR -v ALL -5", {4, 5, 6, 7, 8}},
    {"DIR ALL 2-3", {2, 3}},
    {"DIR ALL 7-", {7, 8}},
    {"LIST -j- ALL 4", {4}},
    {"DIR ALL 20", {}, "[51]"},
    {"DIR ALL DL3XYZ", {2, 4, 8}, "[56]"},
    {"DIR ALL < DL3XYZ", {2, 4, 8}, "[56]"},
    {"DIR ALL \"MSG 3\"", {3}, "[56]"},
    {"DIR ALL 2-4 DL3XYZ", {2, 4}},
    {"DIR ALL NOBODY", {}, "[31]"},
    {"DIR -p ALL", {}, "[53]"},                  // nothing is held
    {"DIR EMPTY", {}, "[53]"},
    {"DIR NOSUCH", {}, "[35]"},
    {"DIR DX", {1}},
    {"DIR -s DX", {1, 1}},                       // DX and DX/CONTEST
    {"DIR DL1ABC", {1, 2}},
    {"DIR -g DL1ABC", {2}},                      // read mail hidden
};

TEST_F(ListingTest, RangesSearchTextsAndVisibility)
{
    mailboxes();
    for (const range_case& c : range_cases) {
        SCOPED_TRACE(c.line);
        // The body passed to listing captures nothing, so the current row is handed over through a
        // static pointer.
        static const range_case* cur;
        static std::string seen;
        cur = &c;
        listing([] { seen = command(cur->line); });
        EXPECT_EQ(numbers_of(seen), c.want) << seen;
        if (c.text) { EXPECT_NE(seen.find(c.text), std::string::npos) << seen; }
    }
}

TEST_F(ListingTest, OnlyReadMailHiddenSaysSo)
{
    mail read = bulletin("DL2XYZ", "Seen", "DL1ABC");
    read.readline = "DL1ABC ";
    put_mail("user/dl1abc", T0, read);
    static std::string seen;
    listing([] { seen = command("DIR -g DL1ABC"); });
    EXPECT_TRUE(numbers_of(seen).empty());
    // The mailbox is not empty but all its mail is read and hidden, which has its own text, [52],
    // instead of the [53] of an empty board.
    EXPECT_NE(seen.find("[52]"), std::string::npos) << seen;
}

struct reject_case {
    const char* list;
    std::vector<int> want;
};

// Numbers 2, 4 and 8 are from DL3XYZ and the others from DL2XYZ. "@WW" matches the address of all
// the bulletins, so that list leaves nothing, whoever sent them.
const reject_case reject_cases[] = {
    {"", {1, 2, 3, 4, 5, 7, 8}},
    {"DX", {1, 2, 3, 4, 5, 7, 8}},        // no "<" or "@": records are all kept
    {"<DL3XYZ", {1, 3, 5, 7}},
    {"DX <DL3XYZ @WW", {}},
    {"-<DL3XYZ", {2, 4, 8}},              // inverted: only the listed sender
};

TEST_F(ListingTest, RejectListHidesSendersAndAddresses)
{
    mailboxes();
    for (const reject_case& c : reject_cases) {
        SCOPED_TRACE(c.list);
        static const reject_case* cur;
        static std::string seen;
        cur = &c;
        listing([] {
            std::snprintf(cursession()->user.reject, sizeof cursession()->user.reject, "%s", cur->list);
            seen = command("DIR ALL");
        });
        EXPECT_EQ(numbers_of(seen), c.want) << seen;
    }
}

TEST_F(ListingTest, OptionQListsOnlyWhatCameAfterTheLastQuit)
{
    mailboxes();
    static std::string withq, range;
    listing([] {
        // T0 + 270 lies between message 5 (T0 + 240) and message 6 (T0 + 300). Number 6 is erased,
        // so 7 and 8 remain.
        cursession()->user.quittime = T0 + 60 * 4 + 30;
        withq = command("DIR -q ALL");
        range = command("DIR -q ALL 1-2");      // a range overrides the QUIT time
    });
    EXPECT_EQ(numbers_of(withq), (std::vector<int>{7, 8}));
    EXPECT_EQ(numbers_of(range), (std::vector<int>{1, 2}));
}

TEST_F(ListingTest, DirWithoutArgumentsListsTheCurrentBoardWithItsDefaults)
{
    mailboxes();
    static std::string board, mailbox;
    static std::uint32_t boardopts, mailopts;
    listing([] {
        session_t* s = cursession();
        // Boards and mailboxes have separate default letters. Two different sets show which one a
        // DIR without options has picked.
        s->user.optmask[OPT_IDIR] = letters_mask("AW");
        s->user.optmask[OPT_UDIR] = letters_mask("EW");
        // Makes ALL the current board; the next DIR names none and has to take it from here.
        command("DIR ALL 1");
        board = command("DIR 1");
        // Copied at once, because the next command replaces the options of the session.
        boardopts = s->options;
        command("DIR DL1ABC 1");
        mailbox = command("DIR 1");
        mailopts = s->options;
    });
    EXPECT_NE(board.find("   1DL2XYZ Msg 1"), std::string::npos) << board;
    EXPECT_EQ(boardopts, letters_mask("AW"));
    EXPECT_NE(mailbox.find("   1> DL1ABC   Seen"), std::string::npos) << mailbox;
    EXPECT_EQ(mailopts, letters_mask("EW"));
}

TEST_F(ListingTest, ReadLockOfAnotherMailboxShowsOnlyOwnMessages)
{
    mail mine = bulletin("DL1ABC", "From me", "DL2XYZ");
    // Sent by DL1ABC, the user of the session, so it stays visible as number 1 under the read
    // lock; the message from DL3XYZ is hidden.
    put_mail("user/dl2xyz", T0, mine);
    mail other = bulletin("DL3XYZ", "Not for you", "DL2XYZ");
    put_mail("user/dl2xyz", T0 + 60, other);
    static std::string seen;
    listing([] {
        user_t u{};
        loaduser("DL2XYZ", &u, 1);
        u.readlock = 2;
        // The lock belongs to the owner of the mailbox, so it has to be in the stored record of
        // DL2XYZ before the listing is asked for.
        saveuser(&u);
        seen = command("DIR DL2XYZ");
    });
    EXPECT_EQ(numbers_of(seen), (std::vector<int>{1})) << seen;
}

TEST_F(ListingTest, BrokenIndexIsRebuiltBeforeTheListing)
{
    mailboxes();
    // Exactly one record long, so the length is a whole number of records; the content and the
    // count are what is wrong.
    write_boxfile("info/all/list.vmr", std::string(INDEXRECORD, 'x'));
    static std::string seen;
    listing([] { seen = command("DIR ALL"); });
    EXPECT_EQ(numbers_of(seen), (std::vector<int>{1, 2, 3, 4, 5, 7, 8}));
    // Eight records although seven lines are listed: the erased message keeps its place in the
    // index.
    EXPECT_EQ(file("info/all/list.vmr").size(), 8u * INDEXRECORD);
    EXPECT_NE(file("trace/syslog_r.vmr").find("defect"), std::string::npos);
}

} // namespace
} // namespace vm::test
