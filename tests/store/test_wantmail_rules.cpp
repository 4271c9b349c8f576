// The sysop's tables and the answers: reject and hold rules for each kind of
// sender, address conversion in file order, the disk guard, and the answer
// lines a partner and a user get.
#include "store/test_writetext_fixture.h"

#include "commands/cmdoptions.h"

namespace vm::test {
namespace {

// Each row overrides only what differs from one default message, a bulletin from DL1ABC to ALL @
// WW entered by a user without password. The designated initialisers in the table must follow the
// member order here, so a new member belongs where the existing rows still compile, and needs a
// default that leaves them unchanged.
struct rule_case {
    const char* name;
    const char* rules;
    int fwdmode = 0;
    bool pwok = false;
    const char* uplink = "DB0XYZ";
    const char* tilde = "";
    char type = 'B';
    const char* from = "DL1ABC";
    const char* to = "ALL";
    const char* at = "WW";
    const char* bid = "ABC123DEF456";
    // The action letter held as an int, or 0 when no rule applies. A row without .want therefore
    // expects the message to pass.
    int want = 0;
};

// Most rows come in pairs that change one thing, so a failure points to a single condition. In
// "the first matching line" both H and R match DL1ABC, and the expected H shows that file order
// decides. The anchored rows show both limits: ^ALL$ must not match ALLES, while ^DB0BOX$ must
// match DB0BOX.#BAY.DEU.EU because only the part before the dot is compared.
const rule_case rule_cases[] = {
    {.name = "a sender refused", .rules = "R <DL1ABC\n", .want = 'R'},
    {.name = "another sender passes", .rules = "R <DL1ABC\n", .from = "DL2XYZ"},
    {.name = "a negated sender refuses everyone else", .rules = "R <!DL1ABC\n", .from = "DL2XYZ", .want = 'R'},
    {.name = "a negated sender lets the one through", .rules = "R <!DL1ABC\n"},
    {.name = "a list of senders", .rules = "R <(DL5AAA, DL1ABC DL7ZZZ)\n", .want = 'R'},
    {.name = "a list of senders without the one", .rules = "R <(DL5AAA DL7ZZZ)\n"},
    {.name = "the case of a pattern", .rules = "r <dl1abc\n", .want = 'R'},
    {.name = "an anchored pattern", .rules = "R >^ALL$\n", .to = "ALLES"},
    {.name = "addressee and type", .rules = "H >ALL .B\n", .want = 'H'},
    {.name = "addressee and another type", .rules = "H >ALL .P\n"},
    {.name = "a negated type", .rules = "H >ALL .!P\n", .want = 'H'},
    {.name = "a BID pattern", .rules = "R $^ABC\n", .want = 'R'},
    {.name = "an address only up to its dot", .rules = "R @^DB0BOX$\n", .at = "DB0BOX.#BAY.DEU.EU", .want = 'R'},
    {.name = "F is not for users", .rules = "F <DL1ABC\n"},
    {.name = "F for a partner without password", .rules = "F <DL1ABC\n", .fwdmode = 1, .want = 'F'},
    {.name = "F for a partner with password", .rules = "F <DL1ABC\n", .fwdmode = 1, .pwok = true},
    {.name = "G for a user without password", .rules = "G <DL1ABC\n", .want = 'G'},
    {.name = "G not for a configured partner", .rules = "G <DL1ABC\n", .fwdmode = 1},
    {.name = "L for a message entered here", .rules = "L @WW\n", .want = 'L'},
    {.name = "L not for a forwarded one", .rules = "L @WW\n", .fwdmode = 1, .tilde = "DB0ABC"},
    {.name = "L for an unconfigured partner", .rules = "L @WW\n", .fwdmode = 2, .tilde = "DB0ABC", .want = 'L'},
    {.name = "P not for a user with password", .rules = "P @WW\n", .pwok = true},
    {.name = "P for the import task", .rules = "P @WW\n", .pwok = true, .uplink = "Import", .want = 'P'},
    {.name = "the first matching line", .rules = "H <DL1ABC\nR <DL1ABC\n", .want = 'H'},
    {.name = "an unknown action", .rules = "X <DL1ABC\n"},
    {.name = "a line without condition", .rules = "R\nR xyz\n"},
    {.name = "a comment", .rules = "; R <DL1ABC\nR <DL9ZZZ ; <DL1ABC\n"},
    {.name = "CR LF lines", .rules = "R <DL1ABC\r\n", .want = 'R'},
    {.name = "format characters are data", .rules = "R <%s%n%s%n\nR >%d%x%p\n"},
    {.name = "format characters match as text", .rules = "R <%n\n", .from = "%n", .want = 'R'},
    {.name = "no rules", .rules = ""},
};

// The results live in a static because search_all takes no argument and returns nothing. The test
// reads them after the session has ended.
std::vector<int>& found()
{
    static std::vector<int> f;
    return f;
}

// Runs every row in one session and pushes exactly one result per row, so index i in found()
// belongs to rule_cases[i].
void search_all()
{
    session_t* s = cursession();
    for (const rule_case& c : rule_cases) {
        // Without the removal the last row, which has empty rules and writes no file, would be
        // searched with the rules of the row before it.
        std::filesystem::remove("reject.vmr");
        if (c.rules[0]) write_file("reject.vmr", c.rules);
        // The session is reused for all rows, so every field a rule can look at is set again each
        // time, defaults included. A field left out here would carry over from an earlier row.
        s->fwdmode = std::int16_t(c.fwdmode);
        s->pwok = c.pwok ? 1 : 0;
        std::snprintf(s->uplink, sizeof s->uplink, "%s", c.uplink);
        std::snprintf(s->tilde, sizeof s->tilde, "%s", c.tilde);
        s->msgtype = c.type;
        // The "%s" format bounds the copy and keeps the sender "%n" of one row as plain text.
        std::snprintf(s->from, sizeof s->from, "%s", c.from);
        std::snprintf(s->to, sizeof s->to, "%s", c.to);
        std::snprintf(s->at, sizeof s->at, "%s", c.at);
        std::snprintf(s->bid, sizeof s->bid, "%s", c.bid);
        found().push_back(searchreject());
    }
}

class RejectRules : public AcceptTest {};

TEST_F(RejectRules, TheFirstApplicableMatchingRuleGivesTheAction) {
    // The static outlives the test, so a repeated run in the same process would otherwise append
    // to the old results.
    found().clear();
    in_session(search_all);
    // Stops the test before the loop indexes found(), which would be too short if the session
    // ended early.
    ASSERT_EQ(found().size(), std::size(rule_cases));
    for (std::size_t i = 0; i < std::size(rule_cases); ++i) {
        SCOPED_TRACE(rule_cases[i].name);
        EXPECT_EQ(found()[i], rule_cases[i].want);
    }
    // The row with action X expects 0, the same as no match at all. Only this trace line shows
    // that the rule was noticed and turned down.
    EXPECT_NE(traced().find("invalid rej-action: X <DL1ABC"), std::string::npos) << traced();
}

struct convat_case {
    const char* address;
    const char* want;
};

// WW meets the line "WW eu" first and becomes EU, then meets "EU DL" and ends as DL. The expected
// values are in upper case although the file has "eu" and "%n%s" in lower case.
const convat_case convat_cases[] = {
    {"WW", "DL"},        // WW -> EU, and the later line sees EU
    {"ww", "DL"},        // ignoring case
    {"GER", "DL"},
    {"EU", "DL"},
    {"XX", "XX"},
    {"LONG", "LONG"},    // the new address would not fit
    {"%S%N", "%N%S"},    // a line of format characters is only data
};

TEST_F(RejectRules, AddressesConvertInFileOrder) {
    // The file mixes good lines with awkward ones: a comment line, blanks around the words, a
    // trailing comment and a lone "x". LONG is paired with 45 letters, more than the 40-byte array
    // in the loop can hold, and must stay as it is.
    write_file("convat.vmr",
               "; old new\nWW eu\n  EU   DL   \nGER DL ; comment\nx\nLONG " + std::string(45, 'A') +
                   "\n%s%n %n%s\n");
    static std::vector<std::string> got;
    got.clear();
    in_session([] {
        for (const convat_case& c : convat_cases) {
            // convat changes the address in place, so each row gets a writable copy of its
            // literal.
            char address[40];
            std::snprintf(address, sizeof address, "%s", c.address);
            convat(address);
            got.push_back(address);
        }
    });
    ASSERT_EQ(got.size(), std::size(convat_cases));
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(convat_cases[i].address);
        EXPECT_EQ(got[i], convat_cases[i].want);
    }
    const std::string out = radio();
    // Both conversions must be reported directly one after the other, which shows that a single
    // pass took WW to DL.
    EXPECT_NE(out.find("Converting: WW -> EU\nConverting: EU -> DL\n"), std::string::npos) << out;
}

TEST_F(RejectRules, ABulletinsAddressIsConvertedWhenItIsTaken) {
    write_file("convat.vmr", "WW EU\n");
    static std::string at_bulletin, at_personal;
    in_session([] {
        // The board ALL is created before the bulletin addressed to it is parsed and judged.
        makeboard("/", "ALL", 30, 1);
        session_t* s = cursession();
        char reason[WANTREASON];
        s->msgtype = 'B';
        char b[] = "ALL @ WW Hello";
        mbsend_parse(b, 1);
        // The verdict is not looked at here. What counts is s->at after the call: WW has become EU
        // for type B, while the personal message below keeps DB0BOX.WW.
        wantmail(reason);
        at_bulletin = s->at;
        s->msgtype = 'P';
        char p[] = "DL2XYZ @ DB0BOX.WW Hello";
        mbsend_parse(p, 1);
        wantmail(reason);
        at_personal = s->at;
    });
    EXPECT_EQ(at_bulletin, "EU");
    EXPECT_EQ(at_personal, "DB0BOX.WW");
}

struct disk_case {
    bool personal;
    long freekb;
    int full;
};

// Each pair sits on both sides of a limit: 999 KB is full and 1000 KB is not for bulletins, 499
// and 500 KB for personal mail.
const disk_case disk_cases[] = {
    {false, 999, 1}, {false, 1000, 0}, {true, 499, 1}, {true, 500, 0},
};

TEST_F(RejectRules, TheDiskGuardDisablesTheBoxOnce) {
    static std::vector<int> got;
    static std::vector<std::string> paths;
    static long freekb;
    static int disabled_after;
    got.clear();
    paths.clear();
    in_session([] {
        // The hook stands in for the real disk and records the path it was asked about. As paths
        // is compared with got by index, diskfull() has to call it once per row.
        accept_hooks.diskfree = [](const char* path) {
            paths.push_back(path);
            return freekb;
        };
        for (const disk_case& c : disk_cases) {
            cursession()->userboard = c.personal ? 1 : 0;
            freekb = c.freekb;
            got.push_back(diskfull());
        }
        disabled_after = par.disable;
    });
    ASSERT_EQ(got.size(), std::size(disk_cases));
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i], disk_cases[i].full);
        EXPECT_EQ(paths[i], disk_cases[i].personal ? "user" : "info");
    }
    EXPECT_EQ(disabled_after, 1);
    // Two of the four rows report a full disk, yet the box may log its disabling only once.
    EXPECT_EQ(count_of(traced(), "disabled, disk full"), 1) << traced();
}

struct answer_case {
    int fwdmode;
    char result;
    const char* reason;
    const char* want;
};

// With fwdmode 1 the reason comes back in upper case after a dash, with fwdmode 0 a plain refusal
// reads "No, " and the reason unchanged. A user gets no line at all for '-' without a reason or
// for 'K'. The last row passes format characters through as text.
const answer_case answer_cases[] = {
    {1, '-', "BID already received", "NO - BID ALREADY RECEIVED\n"},
    {1, '-', "", "NO\n"},
    {1, 'R', "not wanted", "REJ - NOT WANTED\n"},
    {1, 'L', "disk is full", "LATER - DISK IS FULL\n"},
    {1, '=', "", "LATER\n"},
    {1, 'K', "", "OK\n"},
    {0, '-', "user unknown", "No, user unknown\n"},
    {0, '-', "", ""},
    {0, 'R', "not wanted", "REJ - NOT WANTED\n"},
    {0, 'K', "", ""},
    {0, '-', "100%s%n", "No, 100%s%n\n"},
};

TEST_F(RejectRules, AnswersForPartnersAndUsers) {
    static std::vector<std::string> got;
    got.clear();
    in_session([] {
        for (const answer_case& c : answer_cases) {
            cursession()->fwdmode = std::int16_t(c.fwdmode);
            // radio() holds everything sent so far, so the length before the call marks where this
            // row's answer begins. The flushout() below must come before the second reading, or
            // the answer could still be in the output buffer.
            const std::size_t before = radio().size();
            putanswer(c.result, c.reason);
            flushout();
            got.push_back(radio().substr(before));
        }
    });
    ASSERT_EQ(got.size(), std::size(answer_cases));
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i], answer_cases[i].want);
    }
}

TEST_F(RejectRules, ARefusedImportFileEndsTheImport) {
    static bool went_on = false;
    in_session([] {
        std::strcpy(cursession()->uplink, "Import");
        // With the uplink "Import" this call must not return, so the assignment after it is never
        // reached and went_on stays false.
        putrej("not wanted");
        went_on = true;
    });
    EXPECT_FALSE(went_on);
    EXPECT_NE(traced().find("bad import file, not wanted"), std::string::npos) << traced();
}

} // namespace
} // namespace vm::test
