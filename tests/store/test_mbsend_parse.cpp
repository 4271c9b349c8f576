// Send lines into the current message: addressee, "@", "<", "$", "#",
// "|", the subject, and what a user, a sysop and a forward partner may set.
#include "store/test_mailfile_fixture.h"

namespace vm::test {
namespace {

// The parser leaves its result in the current session, so the tests call it inside in_session and
// then look at the session's fields.
class SendLine : public StoreTest {};

// Selects the rights and the call that setwho gives the session before a line is parsed.
enum who_t { USER, SYSOP, PARTNER };

// Stands in the table where the BID cannot be known beforehand. The test replaces it by the BID
// found, if that has the right form.
constexpr const char* NEWBID = "*";     // a BID made by the box

// The first four members are the input, the others are what the session and the return value must
// hold afterwards.
struct sendcase {
    who_t who;
    // 0 reads a header line, where "~" is an item of its own; 1 reads a send line, where the same
    // "~" begins the subject.
    int mode;
    // "?" leaves the choice to the parser: the rows expect 'P' for a call such as DL2XYZ and 'B'
    // for ALL, DX_NEWS or an empty addressee.
    char type;                          // set by the command word
    const char* line;
    const char* to;
    const char* from;
    const char* at;
    const char* bid;
    int lifetime;
    const char* subject;
    char msgtype;
    const char* tilde;
    // The return value: the first character of the addressee as stored, or 0 when there is none.
    int first;
};

// Some near pairs mark the borders. "DB0ABC-8.#BAY.DEU.EU" is cut to DB0ABC, but a bare "db0box-8"
// keeps its "-8". "# 45" is a lifetime, "#1000" is consumed and leaves 0, and "#-5" is no number
// and becomes the subject.
const sendcase cases[] = {
    // a user always sends under the login call ("<" is skipped)
    {USER, 1, '?', "DL2XYZ @ DB0ABC.#BAY.DEU.EU <DL9FOO $MYBID1 #30 Hello there", "DL2XYZ",
     "DL1ABC", "DB0ABC.#BAY.DEU.EU", "MYBID1", 30, "Hello there", 'P', "", 'D'},
    {SYSOP, 1, '?', "DL2XYZ @ DB0ABC.#BAY.DEU.EU <DL9FOO $MYBID1 #30 Hello there", "DL2XYZ",
     "DL9FOO", "DB0ABC.#BAY.DEU.EU", "MYBID1", 30, "Hello there", 'P', "", 'D'},
    {USER, 1, 'B', "ALL @WW Test bulletin", "ALL", "DL1ABC", "WW", NEWBID, 0, "Test bulletin", 'B',
     "", 'A'},
    {USER, 1, '?', "ALL", "ALL", "DL1ABC", "", NEWBID, 0, "", 'B', "", 'A'},
    {USER, 1, '?', "dx/news@eu", "DX_NEWS", "DL1ABC", "EU", NEWBID, 0, "", 'B', "", 'D'},
    {USER, 1, '?', "DL2XYZ @DB0ABC-8.#BAY.DEU.EU hi", "DL2XYZ", "DL1ABC", "DB0ABC", NEWBID, 0,
     "hi", 'P', "", 'D'},
    {USER, 1, '?', "DL2XYZ @db0box-8 hi", "DL2XYZ", "DL1ABC", "DB0BOX-8", NEWBID, 0, "hi", 'P',
     "", 'D'},
    {USER, 1, '?', "DL2XYZ #1000 x", "DL2XYZ", "DL1ABC", "", NEWBID, 0, "x", 'P', "", 'D'},
    {USER, 1, '?', "DL2XYZ # 45 x", "DL2XYZ", "DL1ABC", "", NEWBID, 45, "x", 'P', "", 'D'},
    {USER, 1, '?', "DL2XYZ #-5", "DL2XYZ", "DL1ABC", "", NEWBID, 0, "#-5", 'P', "", 'D'},
    // type and flags: only a sysop (or a partner) gives them
    {SYSOP, 1, '?', "DL2XYZ |A!!!!!!!!!!!!!!! title", "DL2XYZ", "DL1ABC", "", NEWBID, 0, "title",
     'A', "", 'D'},
    {USER, 1, '?', "DL2XYZ |A!!!!!!!!!!!!!!! title", "DL2XYZ", "DL1ABC", "", NEWBID, 0, "title",
     'P', "", 'D'},
    // a configured partner: its call is the neighbour, a bulletin without BID is "NOBID"
    {PARTNER, 1, 'B', "ALL @ WW < DL7ABC", "ALL", "DL7ABC", "WW", "NOBID", 0, "", 'B', "DB0NXT",
     'A'},
    {PARTNER, 1, 'P', "DL2XYZ @ DB0BOX < DL7ABC", "DL2XYZ", "DL7ABC", "DB0BOX", NEWBID, 0, "", 'P',
     "DB0NXT", 'D'},
    {PARTNER, 1, 'B', "ALL @ WW < DL7ABC $ABC$1", "ALL", "DL7ABC", "WW", "ABC$1", 0, "", 'B',
     "DB0NXT", 'A'},
    // "~" only in a header line; in a send line it starts the subject
    {USER, 1, '?', "DL2XYZ ~DB0FOO", "DL2XYZ", "DL1ABC", "", NEWBID, 0, "~DB0FOO", 'P', "", 'D'},
    {USER, 0, '?', "DL2XYZ < DL1ABC ~DB0FOO @WW", "DL2XYZ", "DL1ABC", "WW", "", 0, "", 'P',
     "DB0FOO", 'D'},
    // an "@" followed by blanks only is an empty address
    {USER, 1, '?', "DL2XYZ @   ", "DL2XYZ", "DL1ABC", "", NEWBID, 0, "", 'P', "", 'D'},
    {USER, 1, '?', "", "", "DL1ABC", "", NEWBID, 0, "", 'B', "", 0},
};

// Sets all three fields for any sender, because the rows share one session: a user row after a
// sysop row would otherwise keep the sysop's rights.
void setwho(session_t* s, who_t who)
{
    s->sysop = who == SYSOP;
    s->fwdmode = who == PARTNER ? 1 : 0;
    std::strcpy(s->usercall, who == PARTNER ? "DB0NXT" : "DL1ABC");
}

// Joins the fields in the same order as the wanted string in the test below; a field added here
// must be added there too. The return value appears as a number, 68 for 'D'.
std::string describe(const session_t* s, int first)
{
    return std::string(s->to) + "|" + s->from + "|" + s->at + "|" + s->bid + "|" +
           std::to_string(s->lifetime) + "|" + s->subject + "|" + s->msgtype + "|" + s->tilde +
           "|" + std::to_string(first);
}

// The session is not cleared between rows, so items missing from a line must be reset by the
// parser: the plain "ALL" row expects an empty address right after a row that left "WW".
TEST_F(SendLine, FillsTheCurrentMessage) {
    static std::vector<std::string> failures;
    failures.clear();
    in_session([] {
        session_t* s = cursession();
        for (const sendcase& c : cases) {
            setwho(s, c.who);
            // Has to be set before the call, since the parser reads it and replaces a "?" by the
            // type it decides on.
            s->msgtype = c.type;
            const int first = mbsend_parse(c.line, c.mode);
            std::string want_bid = c.bid;
            if (want_bid == NEWBID) {
                // A made BID has 12 characters and contains the box's call. If the form is right,
                // the found BID becomes the wanted one; if not, the text "<a new BID>" forces a
                // mismatch that explains itself.
                const bool made = std::strlen(s->bid) == 12 && std::strstr(s->bid, "DB0BOX");
                want_bid = made ? s->bid : "<a new BID>";
            }
            const std::string want = std::string(c.to) + "|" + c.from + "|" + c.at + "|" +
                                     want_bid + "|" + std::to_string(c.lifetime) + "|" +
                                     c.subject + "|" + c.msgtype + "|" + c.tilde + "|" +
                                     std::to_string(c.first);
            const std::string got = describe(s, first);
            if (got != want) failures.push_back(std::string(c.line) + "\n  want " + want + "\n  got  " + got);
        }
    });
    for (const std::string& f : failures) ADD_FAILURE() << f;
}

// Mode 2 adds to a message that mode 1 has begun, so the order of the two calls matters. The
// address was still empty and is taken from the second line; the subject, BID and lifetime already
// there win over "Other title" and the defaults.
TEST_F(SendLine, ModeTwoKeepsTextsAndNumbers) {
    static std::string subject, at, bid;
    static int lifetime;
    in_session([] {
        session_t* s = cursession();
        mbsend_parse("DL2XYZ $KEEP1 #12 Kept title", 1);
        mbsend_parse("DL2XYZ @WW Other title", 2);
        subject = s->subject;
        at = s->at;
        bid = s->bid;
        lifetime = s->lifetime;
    });
    EXPECT_EQ(subject, "Kept title");
    EXPECT_EQ(at, "WW");
    EXPECT_EQ(bid, "KEEP1");
    EXPECT_EQ(lifetime, 12);
}

TEST_F(SendLine, AnAddresseeOfACallIsAMailbox) {
    static int personal, board;
    static std::string origto;
    in_session([] {
        session_t* s = cursession();
        mbsend_parse("dl2xyz hello", 1);
        personal = s->userboard;
        // Copied before the next parse, which works on the same session. The expected value shows
        // that the call was turned into capitals.
        origto = s->origto;
        // The same session again: the mailbox mark left by the call before must go back to 0 for a
        // board name.
        mbsend_parse("RUNDSPR hello", 1);
        board = s->userboard;
    });
    EXPECT_EQ(personal, 1);
    EXPECT_EQ(origto, "DL2XYZ");
    EXPECT_EQ(board, 0);
}

} // namespace
} // namespace vm::test
