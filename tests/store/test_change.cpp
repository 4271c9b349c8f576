// SETLIFETIME, HOLD and UNREAD through the change driver: the lifetime
// digits of the header, the index and the check list; the answers to a
// missing or negative lifetime; held messages; the addressee's "R" taken back.
#include "store/test_read_fixture.h"

#include "platform/clock.h"

namespace vm::test {
namespace {

// File name of the stored bulletin, as returned by store(). It lives in a function-local static so
// that both the captureless session lambda and the checks after it can reach it.
std::string& bname()
{
    static std::string n;
    return n;
}
// Path of that bulletin's mail file in board ALL. It is valid once the test has put the name into
// bname().
std::string bfile() { return "info/all/" + bname(); }

struct life_case {
    const char* who;
    int sysop;
    const char* args;
    int days_later;          // virtual days between storing and the change
    const char* header;      // "#lll bbb" of the header line
    const char* index;       // bytes 51-53
    const char* text;
};

class Lifetime : public ReadTest, public ::testing::WithParamInterface<life_case> {};

TEST_P(Lifetime, NewLifetimeCountsFromNow) {
    // Declared first and assigned separately: a static's initializer runs just once, so with it
    // every later case would see the values of the first.
    static life_case c;
    c = GetParam();
    static std::string out;
    // The bulletin's text has to be waiting before store() runs, ended by the /EX line.
    script_feed(RADIO, "Bulletin text\r/EX\r");
    in_session([] {
        // The board's lifetime of 30 days is what the bulletin starts with, and so what the
        // refused changes below must still show.
        makeboard("/", "ALL", 30, 1);
        bname() = store('B', "ALL @ WW $BUL0001 Bulletin one");
        // Moves the virtual clock by whole days plus one minute. For 5 days that is (432000 + 60)
        // * 1000 = 432060000 milliseconds.
        platform::advance_ms((std::uint64_t(c.days_later) * 86400 + 60) * 1000);
        become(c.who, c.sysop);
        change_cmd(c.args, 4);
        out = seen();
    });
    EXPECT_NE(out.find(c.text), std::string::npos) << out;
    const auto lines = mail_lines(bfile());
    // Stops here if the mail file is missing or empty, because the next check reads its first
    // line.
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find(c.header), std::string::npos) << lines[0];
    // The index and the check list must agree. Both hold the lifetime right-aligned with blanks,
    // while the header line pads it with zeros: " 10" against "010".
    EXPECT_EQ(record("info/all/list.vmr", 1).substr(IDX_LIFE, 3), c.index);
    EXPECT_EQ(record("check.vmr", 1).substr(IDX_LIFE, 3), c.index);
}

// The new lifetime is counted from the day of the change but stored from the day the bulletin came
// in: 10 days asked for after 5 gives 15. With 998 the sum is 1003, which is cut to 999. The "#"
// may be left out. A negative or missing number, or a user without the right to change the
// message, leaves the 30 in place.
INSTANTIATE_TEST_SUITE_P(
    Table, Lifetime,
    ::testing::Values(
        life_case{"DL1ABC", 0, "ALL 1 #10", 0, "#000 010 ", " 10", "1 message given a new lifetime."},
        life_case{"DL1ABC", 0, "ALL 1 10", 0, "#000 010 ", " 10", "1 message given a new lifetime."},
        life_case{"DL1ABC", 0, "ALL 1 #10", 5, "#000 015 ", " 15", "given a new lifetime"},
        life_case{"DL9SYS", 1, "ALL 1 #998", 5, "#000 999 ", "999", "given a new lifetime"},
        life_case{"DL1ABC", 0, "ALL 1 #-3", 0, "#000 030 ", " 30", "The lifetime can not be negative."},
        life_case{"DL1ABC", 0, "ALL 1", 0, "#000 030 ", " 30", "Please give the lifetime in days"},
        life_case{"DL3ABC", 0, "ALL 1 #10", 0, "#000 030 ", " 30", "Sorry, you may only change"}));

TEST_F(ReadTest, AnErasedMessageKeepsItsLifetime) {
    static std::string out;
    script_feed(RADIO, "Bulletin text\r/EX\r");
    in_session([] {
        makeboard("/", "ALL", 30, 1);
        bname() = store('B', "ALL @ WW $BUL0001 Bulletin one");
        change_cmd("ALL 1", 0);
        // Drops the answer to the erase command, so that the text checked below comes from the
        // attempt to set a lifetime.
        script_clear_output(RADIO);
        change_cmd("ALL 1 #5", 4);
        out = seen();
    });
    EXPECT_NE(out.find("No matching message found."), std::string::npos) << out;
    EXPECT_EQ(record("info/all/list.vmr", 1).substr(IDX_LIFE, 3), " 30");
}

TEST_F(ReadTest, HoldSetsTheFlagAndReleaseRoutesOnlyToThoseWhoHadIt) {
    static std::string user_out, first, second, third;
    static int onlyexisting;
    // Neither 0 nor 1, so the 1 expected at the end can only have been set by the hook. The
    // assignment is separate because a static would be initialized just once.
    onlyexisting = -1;
    script_feed(RADIO, "Bulletin text\r/EX\r");
    in_session([] {
        makeboard("/", "ALL", 30, 1);
        bname() = store('B', "ALL @ WW $BUL0001 Bulletin one");
        // Takes the place of the routing step and keeps the last argument of its latest call. It
        // is set after store(), so storing the bulletin does not count.
        store_hooks.add_fwdfile = [](const char*, int, int only) { onlyexisting = only; };
        become("DL1ABC");
        change_cmd("ALL 1", 8);                       // not a sysop
        user_out = seen();
        become("DL9SYS", 1);
        change_cmd("ALL 1", 8);
        first = record("info/all/list.vmr", 1);
        change_cmd("ALL 1", 8);                       // already held: nothing changes
        // Holds the answers to both hold commands: the first changed one message, the second found
        // none because the message was already held.
        second = seen();
        change_cmd("-U ALL 1", 8);
        third = record("info/all/list.vmr", 1);
    });
    EXPECT_NE(user_out.find("Sorry, you may only change"), std::string::npos) << user_out;
    // The flag directly behind the type letter carries the hold state: "X" while held, "!" again
    // after the release with -U.
    EXPECT_EQ(first[IDX_TYPE + 1], 'X');
    EXPECT_NE(second.find("Hold state of 1 message changed."), std::string::npos) << second;
    EXPECT_NE(second.find("No matching message found."), std::string::npos) << second;
    EXPECT_EQ(third[IDX_TYPE + 1], '!');
    EXPECT_EQ(onlyexisting, 1);
    EXPECT_NE(mail_lines(bfile())[0].find("|B!!!!!"), std::string::npos);
}

TEST_F(ReadTest, UnreadTakesBackTheAddresseesMarkAndTheNextReadSetsItAgain) {
    static std::string pname, out;
    static char before, after, again;
    script_feed(RADIO, "Text for Bob\r/EX\r");
    in_session([] {
        pname = store('P', "DL2XYZ Hello Bob");
        become("DL2XYZ");
        read_cmd("DL2XYZ 1");
        // The mark is copied at each stage, as later commands change the same byte of the index
        // record.
        before = record("user/dl2xyz/list.vmr", 1)[IDX_READ];
        script_clear_output(RADIO);
        change_cmd("DL2XYZ 1", 7);
        out = seen();
        after = record("user/dl2xyz/list.vmr", 1)[IDX_READ];
        read_cmd("DL2XYZ 1");
        again = record("user/dl2xyz/list.vmr", 1)[IDX_READ];
    });
    // Reading sets the mark, the addressee's own unread blanks it and the next read sets it again.
    // The read line is 252 characters long: the call and a blank take 7, which leaves 245 dots.
    EXPECT_EQ(before, 'R');
    EXPECT_EQ(after, ' ');
    EXPECT_EQ(again, 'R');
    EXPECT_NE(out.find("1 message marked as unread."), std::string::npos) << out;
    // the addressee cannot clear the other readers' calls; his own stays once
    EXPECT_EQ(mail_lines("user/dl2xyz/" + pname)[2], "DL2XYZ " + std::string(245, '.'));
}

TEST_F(ReadTest, TheSysopsUnreadClearsTheReadLine) {
    static std::string pname;
    script_feed(RADIO, "Text for Bob\r/EX\r");
    in_session([] {
        pname = store('P', "DL2XYZ Hello Bob");
        become("DL2XYZ");
        read_cmd("DL2XYZ 1");
        become("DL9SYS", 1);
        change_cmd("DL2XYZ 1", 7);
    });
    // Here the whole line is dots again, the addressee's call included. The addressee's own unread
    // does not go that far, and in both cases the index mark is blanked.
    EXPECT_EQ(mail_lines("user/dl2xyz/" + pname)[2], std::string(252, '.'));
    EXPECT_EQ(record("user/dl2xyz/list.vmr", 1)[IDX_READ], ' ');
}

} // namespace
} // namespace vm::test
