// ERASE and UNERASE: who may do it (sender, addressee, sysop, a stranger),
// what an erase writes (forward line, index mark, check-list mark, erase
// flag) and what unerase takes back, the erase log, the remote erase rules,
// and a refused erase that leaves every file as it was.
#include "store/test_read_fixture.h"

namespace vm::test {
namespace {

// The session lambdas in this file capture nothing, so the stored message's name sits in a
// function-local static that a lambda can set and the test body can read afterwards.
std::string& pname()
{
    static std::string n;
    return n;
}
std::string& bname()
{
    static std::string n;
    return n;
}

// Needs two texts already in the script, each closed by /EX: the first store takes the personal
// text and the second the bulletin text. Each message is therefore number 1 in its own list. Both
// are stored from DL1ABC, the call the cases below treat as the sender.
void two_messages()
{
    makeboard("/", "ALL", 30, 1);
    pname() = store('P', "DL2XYZ Hello Bob");
    bname() = store('B', "ALL @ WW $BUL0001 Bulletin one");
}

// Built from the name set by two_messages(), so the path is only meaningful after a session has
// run it.
std::string pfile() { return "user/dl2xyz/" + pname(); }
std::string bfile() { return "info/all/" + bname(); }

// One ERASE attempt. `who` and `sysop` are handed to become(), `erased` picks which state the
// files must be in afterwards, and `text` need only occur somewhere in the output.
struct erase_case {
    const char* who;
    int sysop;
    const char* args;       // ERASE arguments
    bool erased;
    const char* text;
};

class EraseCases : public ReadTest, public ::testing::WithParamInterface<erase_case> {};

TEST_P(EraseCases, OnlySenderAddresseeAndSysopErase) {
    // Declared first and assigned afterwards on purpose: an initialiser on a static runs once per
    // process, so every later parameter would silently test the first case again.
    static erase_case c;
    c = GetParam();
    static std::string out;
    static int count;
    script_feed(RADIO, "Text for Bob\r/EX\rBulletin text\r/EX\r");
    in_session([] {
        two_messages();
        become(c.who, c.sysop);
        // The second argument selects the direction, 0 for erase and 1 for unerase, and the result
        // is the number of messages changed.
        count = change_cmd(c.args, 0);
        out = seen();
    });
    // A prefix test on the arguments. The cases with "ALL" or no arguments at all count as
    // bulletin cases, so they verify that the bulletin stayed untouched.
    const bool personal = std::string(c.args).rfind("DL2XYZ", 0) == 0;
    const std::string path = personal ? pfile() : bfile();
    const std::string list = personal ? "user/dl2xyz/list.vmr" : "info/all/list.vmr";
    const auto lines = mail_lines(path);
    // Stops the test here if the file is too short, because the checks below index lines[0] and
    // lines[1] directly.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(out.find(c.text), std::string::npos) << out;
    if (c.erased) {
        EXPECT_EQ(count, 1);
        // The forward line keeps its length: "*E" and 166 dots make the same 168 characters as the
        // unused line in the other branch.
        EXPECT_EQ(lines[1], "*E" + std::string(166, '.'));
        EXPECT_EQ(record(list, 1)[IDX_MARK], 'E');
        // The type field starts with the type letter, so offset 5 is the sixth character: in
        // "P!!!!E" the letter, four '!' and then the flag.
        EXPECT_EQ(record(list, 1)[IDX_TYPE + 5], 'E');      // erase flag
        // The header line of the mail file must carry the same flag as the index record; the two
        // are compared separately because they are separate files.
        EXPECT_NE(lines[0].find(personal ? "|P!!!!E" : "|B!!!!E"), std::string::npos) << lines[0];
    } else {
        EXPECT_EQ(count, 0);
        EXPECT_EQ(lines[1], std::string(168, '.'));
        EXPECT_EQ(record(list, 1)[IDX_MARK], '>');
        // Five '!' and a space mean that the flag position still holds its unused value.
        EXPECT_NE(lines[0].find("!!!!! "), std::string::npos) << lines[0];
    }
    // Mailbox messages do not enter the check list, so the bulletin is record 1 there although it
    // was stored second. For a personal case there is no record to compare.
    if (!personal) {
        EXPECT_EQ(record("check.vmr", 1)[IDX_MARK], c.erased ? 'E' : '>');
    }
}

// In the last two cases nothing has been read in the session, so there is no message to fall back
// on when the number is left out. The next test covers the opposite situation.
INSTANTIATE_TEST_SUITE_P(
    Table, EraseCases,
    ::testing::Values(
        erase_case{"DL1ABC", 0, "DL2XYZ 1", true, "1 message erased."},      // sender
        erase_case{"DL2XYZ", 0, "DL2XYZ 1", true, "1 message erased."},      // addressee
        erase_case{"DL9SYS", 1, "DL2XYZ 1", true, "1 message erased."},      // sysop
        erase_case{"DL3ABC", 0, "DL2XYZ 1", false, "Sorry, you may only change your own messages."},
        erase_case{"DL1ABC", 0, "ALL 1", true, "1 message erased."},
        erase_case{"DL3ABC", 0, "ALL 1", false, "Sorry, you may only change your own messages."},
        erase_case{"DL1ABC", 0, "ALL", false, "Please give a message number."},
        erase_case{"DL1ABC", 0, "", false, "Please give a message number."}));

TEST_F(ReadTest, EraseWithoutNumberTakesTheMessageReadLast) {
    static int count;
    script_feed(RADIO, "Text for Bob\r/EX\rBulletin text\r/EX\r");
    in_session([] {
        two_messages();
        become("DL2XYZ");
        // Reading is what makes the empty argument list below valid: it leaves message 1 of DL2XYZ
        // as the one that change_cmd acts on.
        read_cmd("DL2XYZ 1");
        count = change_cmd("", 0);
    });
    EXPECT_EQ(count, 1);
    EXPECT_EQ(mail_lines(pfile())[1].substr(0, 2), "*E");
}

TEST_F(ReadTest, UnerasingClearsTheForwardLineAndOnlyThePermittedMayDoIt) {
    static int stranger, owner, twice;
    static std::string log;
    script_feed(RADIO, "Text for Bob\r/EX\rBulletin text\r/EX\r");
    in_session([] {
        two_messages();
        // Sets the low eight bits, which include those of 'E' (4) and 'U' (80), so that both the
        // erase and the unerase reach the log.
        par.eraselog = 0xff;
        // a partner had been served: "DB0AAA*" in the forward line
        {
            // "r+b" opens the existing file without truncating it, and binary mode keeps the seek
            // offset equal to a byte count.
            FILE* f = std::fopen(bfile().c_str(), "r+b");
            const auto first = mail_lines(bfile())[0];
            // The length of the first line plus 2 for its CR LF lands on the first character of
            // the forward line. The 14 characters written there replace dots, so the line keeps
            // its length.
            std::fseek(f, long(first.size() + 2), SEEK_SET);
            std::fputs("DB0AAA*DB0BBB ", f);
            std::fclose(f);
        }
        become("DL1ABC");
        change_cmd("ALL 1", 0);
        // The stranger tries while the message is still erased, so the refusal can only come from
        // the permission check. The owner's success right after it shows that the message was
        // there to be taken back.
        become("DL3ABC");
        stranger = change_cmd("ALL 1", 1);
        become("DL1ABC");
        owner = change_cmd("ALL 1", 1);
        twice = change_cmd("ALL 1", 1);               // not erased any more
        log = file("trace/eraselog.vmr");
    });
    EXPECT_EQ(stranger, 0);
    EXPECT_EQ(owner, 1);
    EXPECT_EQ(twice, 0);
    // The whole line is dots again, so the "DB0AAA*" entry is gone too and not just the "*E" at
    // the front.
    EXPECT_EQ(mail_lines(bfile())[1], std::string(168, '.'));
    EXPECT_EQ(record("info/all/list.vmr", 1)[IDX_MARK], '>');
    EXPECT_EQ(record("check.vmr", 1)[IDX_MARK], '>');
    EXPECT_EQ(record("info/all/list.vmr", 1)[IDX_TYPE + 5], '!');
    EXPECT_NE(log.find("DL1ABC: #E DL1ABC>ALL      BUL0001 Bulletin one"), std::string::npos) << log;
    EXPECT_NE(log.find("DL1ABC: #U DL1ABC>ALL      BUL0001 Bulletin one"), std::string::npos) << log;
}

TEST_F(ReadTest, AServedBulletinErasedByItsSenderSendsAnEraseNotice) {
    static std::string notices;
    // A static outlives a single run of the test, so it is emptied in case the test is repeated in
    // the same process.
    notices.clear();
    script_feed(RADIO, "Bulletin text\r/EX\rSecond\r/EX\r");
    in_session([] {
        makeboard("/", "ALL", 30, 1);
        // The hook appends one character per call, so the final string shows both how often it was
        // called and with which kind.
        read_hooks.erasenotice = [](char kind) { notices += kind; };
        bname() = store('B', "ALL @ WW $BUL0001 Bulletin one");
        store('B', "ALL @ WW $BUL0002 Bulletin two");
        FILE* f = std::fopen(bfile().c_str(), "r+b");
        std::fseek(f, long(mail_lines(bfile())[0].size() + 2), SEEK_SET);
        std::fputs("DB0AAA*", f);
        std::fclose(f);
        become("DL1ABC");
        change_cmd("ALL 1-2", 0);        // only the first was forwarded
    });
    // Both messages of the range 1-2 were changed by their sender, yet a single notice is
    // expected: an entry ending in '*' in the forward line is what sets the first apart.
    EXPECT_EQ(notices, "E");
}

TEST_F(ReadTest, TheSysopsOwnEraseIsLoggedAsS) {
    static std::string log;
    script_feed(RADIO, "Text for Bob\r/EX\rBulletin text\r/EX\r");
    in_session([] {
        two_messages();
        // 2 is the bit of kind 'S' alone, so the line can only appear if the erase was logged
        // under that kind and not as 'E' (4).
        par.eraselog = 2;
        become("DL9SYS", 1);
        change_cmd("DL2XYZ 1", 0);
        log = file("trace/eraselog.vmr");
    });
    // DL9SYS is neither sender nor addressee of the message, which is what turns the entry into
    // #S. The addressee is padded to eight columns and followed by a space.
    EXPECT_NE(log.find("DL9SYS: #S DL1ABC>DL2XYZ   "), std::string::npos) << log;
}

// 'K', 'L' and 'X' share bit 1. 'U' has two bits, 80 = 64 + 16, and so overlaps with 'W'. An
// unknown kind such as 'Q' yields 0.
TEST(EraseLog, BitsOfTheKinds) {
    struct c { char kind; int bits; };
    for (const c& t : {c{'E', 4}, c{'F', 8}, c{'K', 1}, c{'L', 1}, c{'X', 1}, c{'S', 2},
                       c{'T', 32}, c{'W', 64}, c{'U', 80}, c{'Q', 0}})
        EXPECT_EQ(eraselog_bits(t.kind), t.bits) << t.kind;
}

// Remote erase (kind 'L') of the bulletin with BID "BUL0001", requested by
// its sender DL1ABC or, for the 'X' cases, a BID without the sender's call.
struct remote_case {
    int remerase;
    const char* bid;
    int result;
    char mark;
};

class RemoteErase : public ReadTest, public ::testing::WithParamInterface<remote_case> {};

TEST_P(RemoteErase, TheRulesOfRemerase) {
    static remote_case c;
    c = GetParam();
    static int result;
    script_feed(RADIO, "Bulletin text\r/EX\r");
    in_session([] {
        makeboard("/", "ALL", 30, 1);
        char line[80];
        // The BID goes in after the '$', so the case decides whether it contains the sender's
        // call.
        std::snprintf(line, sizeof line, "ALL @ WW $%s Bulletin one", c.bid);
        bname() = store('B', line);
        par.remerase = c.remerase;
        session_t* s = cursession();
        // Set only around the call under test, so that markerased sees a forwarding session, and
        // reset before the session ends.
        s->fwdmode = 1;
        char rec[INDEXRECORD + 1];
        // markerased gets no message argument; it works on the record loaded here and on the paths
        // derived from it, so both calls have to come first. The buffer has one byte more than a
        // record for the terminator.
        std::string r = record("info/all/list.vmr", 1);
        std::snprintf(rec, sizeof rec, "%s", r.c_str());
        index_load(rec);
        read_setpaths(rec);
        result = markerased('L', 0, 0);
        s->fwdmode = 0;
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(record("info/all/list.vmr", 1)[IDX_MARK], c.mark);
    EXPECT_EQ(record("check.vmr", 1)[IDX_MARK], c.mark);     // never ahead of the mail file
    // Character 1 follows the '*' of a mark such as "*L"; in an untouched line it is still a dot.
    EXPECT_EQ(mail_lines(bfile())[1][1], c.mark == '>' ? '.' : c.mark);
}

// With 0 even the sender's own BID is refused. With 2 a BID holding the sender's call is accepted
// as 'L' and a foreign one refused. With 1 and 3 the foreign BID is accepted too, but is marked
// 'X'.
INSTANTIATE_TEST_SUITE_P(Table, RemoteErase,
                         ::testing::Values(remote_case{0, "DL1ABC001", 0, '>'},
                                           remote_case{1, "DL1ABC001", 1, 'L'},
                                           remote_case{1, "OTHER001", 1, 'X'},
                                           remote_case{2, "DL1ABC001", 1, 'L'},
                                           remote_case{2, "OTHER001", 0, '>'},
                                           remote_case{3, "OTHER001", 1, 'X'}));

} // namespace
} // namespace vm::test
