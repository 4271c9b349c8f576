// Listings over many boards and mailboxes: DIR NEWS and the check time, DIR
// BOARDS, DIR USERS, DIR HOLD, and the mail beacon.
#include "test_listing_fixture.h"

#include "commands/session.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/systime.h"
#include "users/userdb.h"

#include <sstream>
#include <vector>

namespace vm::test {
namespace {

// Checks the listings that gather from many boards or mailboxes, and the mail beacon. A test first
// writes mail files and directories, then runs command lines inside listing(), which reads the
// board tree from "info" before the body starts; boards created later would not be in that tree.
// The bodies capture nothing, so results come back through static strings. Beacon frames are
// collected through listing_hooks.sendui instead of being sent, and frames() keeps them until the
// next case clears it.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// The stored messages get their indexes, as the store would have made them.
void indexes(std::initializer_list<const char*> names)
{
    // Only the effect on the index is wanted, so the file that preparedir hands back is closed at
    // once. A null result is skipped, as there is nothing to close.
    for (const char* n : names)
        if (FILE* f = preparedir(n, 0)) s_fclose(f);
}

int listed(const std::string& text, const std::string& subject)
{
    // Counting, rather than finding, also catches a message that is listed twice.
    return count_of(text, subject);
}

TEST_F(ListingTest, DirNewsThenQuitShowsOnlyNewerMessagesNextTime)
{
    // The check time is set to T0 + 60 below, so this message is older and the ones at T0 + 120
    // and T0 + 180 are newer.
    put_mail("info/all", T0, bulletin("DL2XYZ", "Old one"));
    put_mail("info/all", T0 + 120, bulletin("DL2XYZ", "New one"));
    put_mail("info/dx", T0 + 180, bulletin("DL3XYZ", "Dx one", "DX"));
    static std::string first, second;
    listing([] {
        session_t* s = cursession();
        s->user.checktime = T0 + 60;
        // The time is stored as well as set, so the session and the user record on disk agree
        // before the first command.
        saveuser(&s->user);
        first = command("DIR NEWS");
        command("QT");                  // stores the check time DIR NEWS set
        second = command("DIR NEWS");
    });
    EXPECT_NE(first.find("[55]"), std::string::npos) << first;
    EXPECT_EQ(listed(first, "Old one"), 0) << first;
    EXPECT_EQ(listed(first, "New one"), 1) << first;
    EXPECT_EQ(listed(first, "Dx one"), 1) << first;
    // "one" occurs in all three subjects, so a single count of 0 rules out every message.
    EXPECT_EQ(listed(second, "one"), 0) << second;
    EXPECT_NE(second.find("[57]"), std::string::npos) << second;
}

TEST_F(ListingTest, DirSentFindsTheUsersOwnMessagesOnEveryBoard)
{
    put_mail("info/all", T0, bulletin("DL1ABC", "Mine"));
    put_mail("info/all", T0 + 60, bulletin("DL2XYZ", "Theirs"));
    put_mail("info/dx", T0 + 120, bulletin("DL1ABC", "Also mine", "DX"));
    static std::string seen;
    listing([] { seen = command("DIR SENT"); });
    // The small m of "Also mine" keeps it from counting as a second "Mine".
    EXPECT_EQ(listed(seen, "Mine"), 1) << seen;
    EXPECT_EQ(listed(seen, "Also mine"), 1) << seen;
    EXPECT_EQ(listed(seen, "Theirs"), 0) << seen;
}

TEST_F(ListingTest, DirHoldListsOnlyHeldMessages)
{
    mail held = bulletin("DL2XYZ", "Held back");
    // The first character is the message type B, the next is the first flag; L there marks the
    // message as held.
    held.typeflags = "BL!!!!";
    put_mail("info/all", utctime() - 60, held);
    put_mail("info/all", utctime() - 30, bulletin("DL2XYZ", "Passed"));
    static std::string seen;
    listing([] {
        // Both messages are at most a minute old and so newer than T0. Age cannot be the reason
        // that "Passed" is missing, only its flags can.
        cursession()->newcheck = T0;
        seen = command("DIR HOLD");
    });
    EXPECT_EQ(listed(seen, "Held back"), 1) << seen;
    EXPECT_EQ(listed(seen, "Passed"), 0) << seen;
    EXPECT_EQ(listed(seen, "[39]"), 0) << seen;     // option H: no header
}

TEST_F(ListingTest, DirBoardsCompactListWrapsSubBoardsAt80Columns)
{
    // Twelve names of seven letters with a separator need 96 columns, more than one line may hold,
    // so the list has to wrap.
    for (int i = 0; i < 12; ++i)
        std::filesystem::create_directories("info/dx/sub" + std::string(4, char('a' + i)));
    std::filesystem::create_directories("info/tmp");
    std::filesystem::create_directories("info/all");
    static std::string user, sysop;
    listing([] {
        user = command("DIR BOARDS");
        // Same session and same tree; the sysop flag alone makes TMP appear in the second listing.
        cursession()->sysop = 1;
        sysop = command("DIR BOARDS");
    });
    const auto lines = lines_of(user);
    bool wrapped = false;
    for (const std::string& l : lines) {
        EXPECT_LT(l.size(), 80u) << l;
        // "DX" padded to nine columns puts its slash in the tenth. A continuation line has nine
        // blanks there, so its slash stands under the first one.
        if (l.rfind(std::string(9, ' ') + "/", 0) == 0) wrapped = true;
    }
    EXPECT_TRUE(wrapped) << user;
    EXPECT_NE(user.find("DX       /SUBAAAA SUBBBBB"), std::string::npos) << user;
    EXPECT_EQ(user.find("TMP"), std::string::npos) << user;
    EXPECT_NE(sysop.find("TMP"), std::string::npos) << sysop;
}

TEST_F(ListingTest, DirBoardsWithPatternShowsCountsAndLifetimes)
{
    put_mail("info/all", T0, bulletin("DL2XYZ", "One"));
    put_mail("info/all", T0 + 60, bulletin("DL2XYZ", "Two"));
    std::filesystem::create_directories("info/dx/contest");
    static std::string plain, subs;
    listing([] {
        indexes({"ALL"});
        plain = command("DIR -j- BOARDS *");
        subs = command("DIR -j- BOARDS DX");
    });
    // The last figure is the number of messages: two were stored in ALL.
    EXPECT_NE(plain.find("ALL                  1-999     2"), std::string::npos) << plain;
    EXPECT_NE(subs.find("DX/CONTEST"), std::string::npos) << subs;
    EXPECT_EQ(count_of(plain, "[38]"), 1);
}

TEST_F(ListingTest, DirUsersListsMailboxesWithVisibleMessages)
{
    put_mail("user/dl2xyz", T0, bulletin("DL1ABC", "Hi", "DL2XYZ"));
    mail erased = bulletin("DL1ABC", "Gone", "DL3XYZ");
    // Marks the only message of this mailbox as erased, which leaves the mailbox nothing to show.
    erased.fwdline = "*E";
    put_mail("user/dl3xyz", T0, erased);
    static std::string seen;
    listing([] {
        // DL3XYZ gets an index too, so it is missing from the list because of the erased message
        // and not for want of an index.
        indexes({"DL2XYZ", "DL3XYZ"});
        seen = command("DIR USERS");
    });
    EXPECT_NE(seen.find("[36]"), std::string::npos) << seen;
    EXPECT_NE(seen.find("DL2XYZ"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("DL3XYZ"), std::string::npos) << seen;
}

// A function-local static, because the hook is a plain function pointer and capture can reach only
// static storage.
std::vector<std::string>& frames()
{
    static std::vector<std::string> f;
    return f;
}

void capture(const char* dest, const char* text)
{
    frames().push_back(std::string(dest) + "|" + text);
}

struct beacon_case {
    const char* what;
    int mailbeacon;
    bool newmail;
    std::vector<std::string> want;
};

// beacon.vmr names two destinations with an empty line between them, and that line sends nothing:
// each beacon gives two frames. %b of the header becomes DB0BOX and the header goes out in
// capitals.
const beacon_case beacon_cases[] = {
    {"no mail, beacon 1 sends NONE", 1, false,
     {"MAIL|MAILBOX DB0BOX\nNONE\n", "MAIL via DB0AAA|MAILBOX DB0BOX\nNONE\n"}},
    {"no mail, beacon 0 sends nothing", 0, false, {}},
    {"new mail of a user at home here", 0, true,
     {"MAIL|MAILBOX DB0BOX\n DL2XYZ\n", "MAIL via DB0AAA|MAILBOX DB0BOX\n DL2XYZ\n"}},
};

TEST_F(ListingTest, MailBeaconSendsTheCallsWithNewMail)
{
    for (const beacon_case& c : beacon_cases) {
        SCOPED_TRACE(c.what);
        // Mail left by one case would turn the next into a new mail case, so the mailboxes are
        // removed each time, just as the frames are cleared.
        std::filesystem::remove_all("user");
        write_boxfile("beachead.vmr", "Mailbox %b\n");
        write_boxfile("beacon.vmr", "MAIL\n\nMAIL via DB0AAA\n");
        frames().clear();
        listing_hooks.sendui = capture;
        static const beacon_case* cur;
        cur = &c;
        listing([] {
            par.mailbeacon = cur->mailbeacon;
            par.disable = 0;
            std::snprintf(par.boxcall, sizeof par.boxcall, "DB0BOX");
            std::snprintf(cursession()->board, sizeof cursession()->board, "DB0BOX");
            if (cur->newmail) {
                user_t u{};
                loaduser("DL2XYZ", &u, 1);
                std::snprintf(u.mybbs, sizeof u.mybbs, "DB0BOX.#BAY.DEU.EU");
                u.mybbsok = 1;
                // Last login two hours ago, mail one hour ago: the mail is newer than the login
                // and counts as new. The home box of the user begins with DB0BOX, the call of this
                // box, which makes the user at home here.
                u.lastlogin = utctime() - 7200;
                saveuser(&u);
                put_mail("user/dl2xyz", utctime() - 3600, bulletin("DL1ABC", "Hi", "DL2XYZ"));
                indexes({"DL2XYZ"});
            }
            mailbeacon(nullptr);
        });
        // The hook is global; left in place it would go on collecting frames for later tests.
        listing_hooks.sendui = nullptr;
        EXPECT_EQ(frames(), c.want);
    }
}

} // namespace
} // namespace vm::test

namespace vm::test {
namespace {

// Five mailboxes more than the table holds must lead to a log entry, and the session must go on
// working.
TEST_F(ListingTest, MoreThan2000MailboxesAreCutNotFatal)
{
    for (int i = 0; i < MAXUSERMAILS + 5; ++i) {
        std::string call = "DB0";
        // Counts in base 26 with three letters, so the names stay distinct up to 17576. Number 703
        // gives 703 / 676 = 1, 27 % 26 = 1 and 703 % 26 = 1, that is DB0bbb.
        call += char('a' + i / 676 % 26);
        call += char('a' + i / 26 % 26);
        call += char('a' + i % 26);
        std::filesystem::create_directories("user/" + call);
    }
    put_mail("info/all", T0, bulletin("DL2XYZ", "Still here"));
    static std::string after;
    listing([] {
        command("DIR UNKNOWN");
        // Runs in the same session after the overflow; finding the message once shows that the
        // board listing is unharmed.
        after = command("DIR ALL");
    });
    EXPECT_NE(file("trace/syslog_r.vmr").find("too many usermails"), std::string::npos);
    EXPECT_EQ(count_of(after, "Still here"), 1) << after;
}

} // namespace
} // namespace vm::test
