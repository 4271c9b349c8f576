// BIDLIST through the dispatcher: F finds a BID and its message, I shows the
// receiving slots, H the hash chain, S adds a BID for sysops, and the plain
// listing with its search text and the options K and C.
#include "store/bid.h"

#include "commands/test_dispatch_fixture.h"
#include "kernel/numcode.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vm {
namespace {

// What a command printed, without the line feed the dispatcher puts first.
std::string printed(std::string out)
{
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. One line feed is removed at most: "\n\nA" becomes "\nA".
    return out.rfind("\n", 0) == 0 ? out.substr(1) : out;
}

class BidList : public test::DispatchTest {
protected:
    // The hooks are global, so they are emptied before the commands are installed. Then bidinit(1)
    // creates the BID files, which gives each test a file holding just the header record.
    void SetUp() override
    {
        DispatchTest::SetUp();
        bid_hooks = bid_hooks_t{};
        install_bid();
        bidinit(1);
    }
    void TearDown() override
    {
        // Functions set by one test must not stay hooked for the next.
        bid_hooks = bid_hooks_t{};
        DispatchTest::TearDown();
    }
    // The output of one command line in DL1ABC's session.
    static std::string command(const char* line, int sysop = 0)
    {
        // The session body has no captures, so the line and the sysop flag travel in statics. The
        // line is copied, which lets callers pass the text of a temporary string.
        static std::string l;
        static int op;
        l = line;
        op = sysop;
        session([] {
            cursession()->sysop = std::uint8_t(op);
            // Anything the session printed while starting is discarded, so that the result holds
            // the output of this command alone.
            clear();
            mbcommand(l.c_str(), 1);
        });
        return printed(out());
    }
};

// BIDs with the same hash value, found by trying.
std::vector<std::string> colliding(std::size_t count)
{
    std::vector<std::string> out{"C0000000"};
    const std::uint16_t want = strhash(out[0].c_str());
    char b[16];
    // Counting starts at 1 because number 0 is already in the list. The fixed seven digits keep
    // each result eight characters long for the numbers reached here, and the column padding
    // expected in the listings relies on that width.
    for (int i = 1; out.size() < count; ++i) {
        std::snprintf(b, sizeof b, "C%07d", i);
        if (strhash(b) == want) out.push_back(b);
    }
    return out;
}

// Knows the board ALL and no other. For TEST the result 0 leaves the path empty, which is why that
// line ends after its last arrow.
int select_all(const char* name, int)
{
    session_t* s = cursession();
    if (std::strcmp(name, "ALL") != 0) return 0;
    std::strcpy(s->boardpath, "info/all");
    return 1;
}

// Accepts the path in lower case although the reference was stored in upper case, so the command
// must have converted it. The header goes into the current session, from which the "Found:" line
// is printed.
int read_header(const char* path)
{
    session_t* s = cursession();
    if (std::strcmp(path, "info/all/x1y2z3a") != 0) return 0;
    s->msgtype = 'B';
    std::strcpy(s->from, "DL1ABC");
    std::strcpy(s->to, "ALL");
    std::strcpy(s->at, "WW");
    return 1;
}

struct find_case {
    const char* line;
    const char* out;
};

TEST_F(BidList, FindShowsReferencePathAndHeader)
{
    cmdhooks.selectboard = select_all;
    bid_hooks.mailheader = read_header;
    ASSERT_EQ(bidrein("123ABC", "ALL/X1Y2Z3A"), 1);
    ASSERT_EQ(bidrein("456DEF", "DUMMY"), 1);
    ASSERT_EQ(bidrein("789GHI", "TEST/NOFILE"), 1);
    // The first query is in lower case and still finds its BID. DUMMY names no board and gets an
    // empty path, and a missing argument is answered like an unknown BID.
    const find_case cases[] = {
        {"BIDLIST -F 123abc",
         "123ABC -> ALL/X1Y2Z3A -> info/all/x1y2z3a\nFound: B DL1ABC > ALL      @ WW\n"},
        {"BIDLIST -F 456DEF", "456DEF -> DUMMY -> \n"},
        {"BIDLIST -F 789GHI", "789GHI -> TEST/NOFILE -> \n"},     // board unknown
        {"BIDLIST -F NOSUCH", "[63]"},
        {"BIDLIST -F", "[63]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(command(c.line), c.out);
    }
}

// A second session with slots 0 and 3 filled and a gap between them. The long delay keeps its
// task, and with it the slots, alive while the other session prints its lists.
void other_receiver(char*)
{
    session_t* s = cursession();
    std::strcpy(s->usercall, "DB0XYZ");
    s->msgtype = 'P';
    std::strcpy(s->from, "DK2AB");
    std::strcpy(s->to, "DL1ABC");
    std::strcpy(s->at, "DB0ABC.#BAY.DEU.EU");
    bid_rxset(0, "RX1DB0XYZ");
    bid_rxset(3, "RX2DB0XYZ");
    wdelay(10000);
}

TEST_F(BidList, ReceivingSlotsOfAllSessions)
{
    static std::string all, some;
    session([] {
        session_t* s = cursession();
        newprocess(TF_SESSION, 0, other_receiver, "");
        // The new task has to run and fill its slots before the listing is taken.
        wdelay(1000);
        s->msgtype = 'B';
        std::strcpy(s->from, "DL1ABC");
        std::strcpy(s->to, "ALL");
        std::strcpy(s->at, "WW");
        bid_rxset(1, "OWN1");
        clear();
        mbcommand("BIDLIST -I", 1);
        all = printed(out());
        clear();
        mbcommand("BIDLIST -I rx2", 1);
        some = printed(out());
    });
    // The call and the message header stand only on the first line of a session. The second slot
    // of DB0XYZ follows with a blank call, and the empty slots leave no line.
    EXPECT_EQ(all, "[273]"
                   "\nDL1ABC: $OWN1         (B DL1ABC > ALL      @ WW)"
                   "\nDB0XYZ: $RX1DB0XYZ    (P DK2AB  > DL1ABC   @ DB0ABC.#BAY.DEU.EU)"
                   "\n        $RX2DB0XYZ   "
                   "\n");
    // The search text is matched without regard to case. Slot 3 is now the first line shown for
    // its session, so it carries the call and the header.
    EXPECT_EQ(some, "[273]"
                    "\nDB0XYZ: $RX2DB0XYZ    (P DK2AB  > DL1ABC   @ DB0ABC.#BAY.DEU.EU)"
                    "\n");
}

TEST_F(BidList, HashChainOfABid)
{
    const auto bids = colliding(2);
    ASSERT_EQ(bidrein(bids[0].c_str(), "ALL/AAAAAAA"), 1);
    ASSERT_EQ(bidrein(bids[1].c_str(), "DL1ABC/BBBBBBB"), 1);
    char head[32];
    std::snprintf(head, sizeof head, "Hashcode=%04X\n", unsigned(strhash(bids[0].c_str())));
    // New records go to the front of the chain, so record 2 comes first and links to record 1.
    // Record 0 is the header, which lets a link of 0 mark the end.
    const std::string chain = std::string(head) +
                              "2        DL1ABC/BBBBBBB:" + bids[1] + "     --> 1\n"
                              "1           ALL/AAAAAAA:" + bids[0] + "     --> 0\n";
    EXPECT_EQ(command(("BIDLIST -H " + bids[1]).c_str()), chain);

    static std::string withslot;
    session([] {
        // HELD1 is in a receiving slot but was never added to the file, so the hash line is
        // followed by the note about the buffer instead of a chain.
        bid_rxset(2, "HELD1");
        clear();
        mbcommand("BIDLIST -H held1", 1);
        withslot = printed(out());
    });
    std::snprintf(head, sizeof head, "Hashcode=%04X\n", unsigned(strhash("HELD1")));
    EXPECT_EQ(withslot, std::string(head) + "BID in TMP buffer.\n");
}

TEST_F(BidList, SysopAddsABidAsDummy)
{
    command("BIDLIST -S added1", 1);
    EXPECT_STREQ(bidnewfilename("ADDED1"), "DUMMY");
    ASSERT_EQ(bidrein("KNOWN1", "ALL/CCCCCCC"), 1);
    command("BIDLIST -S KNOWN1", 1);
    EXPECT_STREQ(bidnewfilename("KNOWN1"), "ALL/CCCCCCC");
    // The header, ADDED1 and KNOWN1 make three. Adding the known BID again neither wrote a record
    // nor replaced its reference with DUMMY.
    EXPECT_EQ(bidcount(), 3);

    const std::string user = command("BIDLIST -S ADDED2");      // no sysop: a listing
    EXPECT_EQ(bidnewfilename("ADDED2"), nullptr);
    // The refused option falls through to the listing, whose file size of 3 confirms that no
    // record was added.
    EXPECT_EQ(user.rfind("Filesize=3 lastbid=0\n", 0), 0u);
}

struct list_case {
    const char* line;
    const char* out;
};

TEST_F(BidList, ListingWithSearchTextAndOptions)
{
    const auto bids = colliding(2);
    ASSERT_EQ(bidrein("FIRST1", "ALL/AAAAAAA"), 1);
    ASSERT_EQ(bidrein(bids[0].c_str(), "DX/BBBBBBB"), 1);
    ASSERT_EQ(bidrein(bids[1].c_str(), "ALL/CCCCCCC"), 1);
    // The reference is right-aligned and the BID is padded to 12 characters: six spaces after
    // FIRST1, four after the eight-character BIDs.
    const std::string r1 = "1           ALL/AAAAAAA:FIRST1      \n";
    const std::string r2 = "2            DX/BBBBBBB:" + bids[0] + "    \n";
    // Record 3 shares its hash value with record 2, so the line goes on with that record's number,
    // its BID in brackets, and the 0 that ends the chain.
    const std::string r3 = "3           ALL/CCCCCCC:" + bids[1] + "     --> 2 (" + bids[0] + ") 0\n";
    const std::string r3c = "3           ALL/CCCCCCC:" + bids[1] + "    \n";
    const std::string head = "Filesize=4 lastbid=0\n";
    // The search text matches the file reference ("all") as well as the BID ("first"). K keeps the
    // records that link to another one, C leaves the chain out of the line, and the number after
    // "64:" counts the lines shown.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"BIDLIST", head + r1 + r2 + r3 + "[64:3]"},
        {"BIDLIST all", head + r1 + r3 + "[64:2]"},
        {"BIDLIST first", head + r1 + "[64:1]"},
        {"BIDLIST -K", head + r3 + "[64:1]"},
        {"BIDLIST -C all", head + r1 + r3c + "[64:2]"},
        {"BIDLIST nothing", head + "[64:0]"},
    };
    for (const auto& [line, want] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(command(line.c_str()), want);
    }
}

} // namespace
} // namespace vm
