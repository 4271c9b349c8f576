// Storing a message: the mail file in its exact layout, its index record and
// its BID read back; a repeated BID; a message abandoned or broken off; the
// lifetime a message gets; the 37th message of one 4-second period.
#include "store/test_mailfile_fixture.h"

#include "kernel/numcode.h"
#include "platform/clock.h"

namespace vm::test {
namespace {


// What one stored message left behind, read in a task after it ended.
struct stored_t {
    // Stays -1 when mbsend() does not return; 1 means stored and 0 not stored.
    int result = -1;
    std::string bid, name, bidfile;
    index_t record{};
    // Number of whole records in the index file, found from its size.
    long records = 0;
};

// One object shared by the session task, the readback task and the test body. Each send()
// overwrites it, so a test with several messages has to copy what it needs in between.
stored_t& last() {
    static stored_t s;
    return s;
}

// The old result is cleared before mbsend() is called. If the link breaks, the task ends inside
// that call and the lines after it do not run, which leaves the cleared values for the test to
// see.
void send(char type, const char* line)
{
    session_t* s = cursession();
    s->msgtype = type;
    s->job = J_SEND;
    last() = stored_t{};
    last().result = mbsend(line, 1);
    last().bid = s->bid;
    last().name = s->mailname;
}

class SaveMail : public StoreTest {
protected:
    // Looks up the BID and the newest index record in a task of its own, after the sending session
    // is over. It needs the BID that send() left in last(), and adds its findings to the same
    // object.
    static void readback(const std::string& dir)
    {
        // The lambda captures nothing, so the directory reaches it through a static.
        static std::string d;
        d = dir;
        run([](char*) {
            bidinit(0);
            stored_t& st = last();
            // An unknown BID gives a null pointer, which must not be assigned to a string.
            const char* f = bidnewfilename(st.bid.c_str());
            st.bidfile = f ? f : "";
            const std::string list = file(d + "/list.vmr");
            st.records = long(list.size() / INDEXRECORD);
            // New records are appended, so the last one belongs to the message just sent. Without
            // the size check an empty list would make the offset wrap round to a huge value.
            if (list.size() >= INDEXRECORD) index_decode(list.c_str() + list.size() - INDEXRECORD, st.record);
        });
    }
};

// Index and BID entries hold the file name in upper case, while the file itself has a lower case
// name.
std::string upper(std::string s)
{
    // The cast is needed because toupper() is undefined for negative values, which a plain char
    // can have.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Compares the file as a whole first and then the index record and BID entry made from the same
// message, so a change of layout shows up in the place where it happened.
TEST_F(SaveMail, APersonalMessageIsStoredInItsExactLayout) {
    script_feed(RADIO, "Line one\rLine two\r/EX\r");
    in_session([] { send('P', "DL2XYZ @ DB0BOX Hello Bob"); });
    ASSERT_EQ(last().result, 1) << radio();
    const auto names = mailfiles("user/dl2xyz");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], last().name);
    const std::string text = file("user/dl2xyz/" + names[0]);
    // Stops here on a shorter file, as size() - 2 would wrap and substr() would throw.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    const auto lines = crlf_lines(text);
    // The header has fixed columns: the address after @ is filled up to 39 characters (6 + 33) and
    // the BID to 12. No lifetime was requested, hence 000, and 999 is the lifetime the message
    // got. The last character of "!!3" lies 18 above '!', which is the message size checked
    // further down.
    const std::string header = "DL2XYZ < DL1ABC @" + std::string("DB0BOX") + std::string(33, ' ') +
                               " $" + last().bid + std::string(12 - last().bid.size(), ' ') +
                               " #000 999 %" + std::string(dezasc(2, 2)) + "!!3" +
                               " =!!! |P!!!!!!!!!!!!!!! ";
    // The date in the R: line is the one of the virtual clock, so the text is the same on every
    // run. The empty line parts the head from the body, and the subject is always looked for in
    // the fourth line.
    const std::vector<std::string> want = {
        header,
        std::string(168, '.'),
        std::string(252, '.'),
        "Hello Bob",
        "R:260101/0000z @:DB0BOX.#BAY.DEU.EU [Testbox] VLMR1.07b3",
        "From: DL1ABC @ DB0BOX.#BAY.DEU.EU",
        "To:   DL2XYZ @ DB0BOX",
        "X-Info: No login password",
        "",
        "Line one",
        "Line two",
    };
    EXPECT_EQ(lines, want);
    const std::string out = radio();
    EXPECT_NE(out.find("Message to DL2XYZ @ DB0BOX "), std::string::npos) << out;
    EXPECT_NE(out.find("2 lines to DL2XYZ @ DB0BOX (1) stored."), std::string::npos) << out;

    readback("user/dl2xyz");
    const stored_t& st = last();
    EXPECT_EQ(st.records, 1);
    EXPECT_EQ(std::string(st.record.name), upper(names[0]));
    EXPECT_STREQ(st.record.from, "DL1ABC");
    EXPECT_STREQ(st.record.board, "DL2XYZ");
    EXPECT_EQ(std::string(st.record.bid), st.bid);
    EXPECT_STREQ(st.record.at, "DB0BOX");
    EXPECT_EQ(st.record.boardlife, 999);
    EXPECT_EQ(st.record.lines, 2u);
    // Two lines of 8 characters with one for each line end: 2 * (8 + 1) = 18, although the file
    // holds CR LF.
    EXPECT_EQ(st.record.size, 18u);
    EXPECT_EQ(st.record.type, 'P');
    EXPECT_EQ(std::string(st.record.flags), std::string(15, '!'));
    EXPECT_STREQ(st.record.subject, "Hello Bob");
    EXPECT_EQ(st.bidfile, "DL2XYZ/" + upper(names[0]));
}

// Both messages name the same BID in the send line. The second must add neither a mail file nor an
// index record, and the subject shows that the first one was not replaced.
TEST_F(SaveMail, ABulletinWithABidAlreadyStoredIsRefused) {
    script_feed(RADIO, "first text\r/EX\rsecond text\r/EX\r");
    static int first, second;
    in_session([] {
        makeboard("/", "ALL", 30, 1);
        send('B', "ALL @ WW $SAME0001 First");
        first = last().result;
        send('B', "ALL @ WW $SAME0001 Second");
        second = last().result;
    });
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_NE(radio().find("No, BID already received"), std::string::npos) << radio();
    const auto names = mailfiles("info/all");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(crlf_lines(file("info/all/" + names[0]))[3], "First");
    EXPECT_EQ(file("info/all/list.vmr").size(), std::size_t(INDEXRECORD));
}

// The abort command is accepted in lower case. mbsend() returns normally here, so the result is 0
// and not the -1 of a broken link.
TEST_F(SaveMail, AnAbandonedMessageLeavesNoFile) {
    script_feed(RADIO, "some text\r/ab\r");
    in_session([] {
        makeboard("/", "ALL", 30, 1);
        send('B', "ALL @ WW Abandoned");
    });
    EXPECT_EQ(last().result, 0);
    EXPECT_TRUE(mailfiles("info/all").empty());
    EXPECT_FALSE(std::filesystem::exists("info/all/list.vmr"));
    EXPECT_NE(radio().find("No text given, nothing stored."), std::string::npos) << radio();
}

TEST_F(SaveMail, ALinkBrokenInTheMiddleOfTheBodyLeavesNoFile) {
    // The last piece has no CR, so the link goes down inside a line.
    script_feed(RADIO, "the first line\rand half of");
    script_hangup(RADIO);
    in_session([] {
        makeboard("/", "ALL", 30, 1);
        send('B', "ALL @ WW Broken off");
    });
    EXPECT_EQ(last().result, -1);             // the task ended inside mbsend
    EXPECT_TRUE(mailfiles("info/all").empty());
    EXPECT_FALSE(std::filesystem::exists("info/all/list.vmr"));
}

// The first five values go in, the last is the expected lifetime. A 0 in requested or limit means
// that none was given.
struct lifecase {
    int maxlife, minlife, requested, sysop, limit, boardlife;
};

TEST_F(SaveMail, TheLifetimeRuleShortensButDoesNotLengthen) {
    // In the first case 30 days are requested on a board of 20 and the 20 stay. In the third 5 are
    // requested, but the minimum lifts them to 10. In the fifth the sysop's 500 is allowed and
    // then cut to the limit 7.
    const lifecase cases[] = {
        {20, 1, 30, 0, 0, 20},    // a user cannot lengthen
        {999, 1, 30, 0, 0, 30},   // but can shorten
        {999, 10, 5, 0, 0, 10},   // never below the board minimum
        {20, 1, 500, 1, 0, 500},  // a sysop sets any value
        {20, 1, 500, 1, 7, 7},    // unless a limit is given
        {999, 1, 0, 0, 40, 40},   // a limit alone
        {20, 1, 0, 0, 40, 20},    // a longer limit changes nothing
        {999, 1, 0, 1, 0, 999},   // nothing requested
    };
    static std::vector<int> got;
    static std::vector<lifecase> table;
    table.assign(std::begin(cases), std::end(cases));
    got.clear();
    in_session([] {
        session_t* s = cursession();
        for (const lifecase& c : table) {
            // This field is input and result in one: it holds the board's lifetime before the call
            // and the message's after it, so it has to be set anew for each case.
            s->boardlife = std::int16_t(c.maxlife);
            s->boardminlife = std::int16_t(c.minlife);
            s->lifetime = std::int16_t(c.requested);
            s->sysop = std::uint8_t(c.sysop);
            applylifetime(c.limit);
            got.push_back(s->boardlife);
        }
    });
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(got[i], table[i].boardlife) << i;
}

TEST_F(SaveMail, ARequestedLifetimeIsAppliedToTheBoardsOwn) {
    script_feed(RADIO, "text\r/EX\rtext\r/EX\r");
    in_session([] {
        makeboard("/", "SHORT", 20, 1);
        makeboard("/", "LONG", 999, 1);
        send('B', "SHORT @ WW #30 Short board");
        send('B', "LONG @ WW #30 Long board");
    });
    const auto s = mailfiles("info/short"), l = mailfiles("info/long");
    ASSERT_EQ(s.size(), 1u);
    ASSERT_EQ(l.size(), 1u);
    // The first number is the requested lifetime and the second the one in force: 30 is cut to 20
    // on the short board, but shortens the 999 of the long one.
    EXPECT_NE(file("info/short/" + s[0]).find(" #030 020 %"), std::string::npos);
    EXPECT_NE(file("info/long/" + l[0]).find(" #030 030 %"), std::string::npos);
    EXPECT_NE(file("info/long/" + l[0]).find("VLMR1.07b3 LT:030\r\n"), std::string::npos);
}

// A body of one line, without reading input.
int oneline(FILE* f)
{
    session_t* s = cursession();
    puttext(f, "x\n");
    // The hook has to report the size itself: one character and its line end.
    s->msgsize = 2;
    s->pcfield = 1;
    // The hook closes the file it was handed, so this must be its last use.
    s_fclose(f);
    return 0;
}

// The last character of the name counts the messages of a period from 0 to z, which is 36 values.
// The 37th has none left, so the part before it moves from 000 to 001 and the count starts again
// at 0.
TEST_F(SaveMail, The37thMessageOfOnePeriodWaitsForTheNext) {
    platform::set_virtual_clock(true, 1767225600 + 10 * 86400);   // 2026-01-11 00:00:00
    // Replaces the reading of the body, so no input has to be fed for the 37 messages.
    store_hooks.writetext = oneline;
    in_session([] {
        makeboard("/", "ALL", 30, 1);
        for (int i = 0; i < 37; ++i) send('B', "ALL @ WW Many");
    });
    const auto names = mailfiles("info/all");
    ASSERT_EQ(names.size(), 37u);
    EXPECT_EQ(names[0], "[1b0000");
    EXPECT_EQ(names[35], "[1b000z");
    EXPECT_EQ(names[36], "[1b0010");       // second 4: the next period, sequence 0
    EXPECT_EQ(file("info/all/list.vmr").size(), std::size_t(37 * INDEXRECORD));
}

// With createboard 1 the unknown board gets its own directory below tmp; with 0 and 2 the message
// goes into tmp itself.
TEST_F(SaveMail, AMessageToAnUnknownBoardGoesBelowTmp) {
    struct boardcase { int createboard; const char* dir; };
    const boardcase cases[] = {{1, "info/tmp/xyz"}, {0, "info/tmp"}, {2, "info/tmp"}};
    for (const boardcase& c : cases) {
        SCOPED_TRACE(c.createboard);
        // Boards made in the round before would otherwise be known in this one.
        std::filesystem::remove_all("info");
        std::filesystem::remove("bulletin.vmr");
        std::filesystem::create_directory("info");
        par.createboard = c.createboard;
        script_reset();
        script_feed(RADIO, "text\r/EX\r");
        in_session([] { send('B', "XYZ @ WW Somewhere"); });
        EXPECT_EQ(last().result, 1) << radio();
        EXPECT_EQ(mailfiles(c.dir).size(), 1u);
    }
}

} // namespace
} // namespace vm::test
