// CHECK over a check list of several boards: order and numbers, ranges,
// letters, erased and one-letter boards, FBB check numbers, and a number
// file that does not fit.
#include "test_listing_fixture.h"

#include "commands/session.h"
#include "kernel/strutil.h"
#include "store/index.h"

#include <sstream>
#include <vector>

namespace vm::test {
namespace {

// Checks CHECK and CHECKCOUNT over a small set of boards. boards() writes the mail before the
// session starts, check_letters stores the column letters, and makecheck has to run before the
// first CHECK because it builds the list and the number file from the mail. This helper turns a
// listing back into its position numbers, which the tests compare with the order from newest to
// oldest. Positions belong to the whole list, so a hidden message leaves a gap.
std::vector<long> positions(const std::string& text)
{
    std::vector<long> n;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 7 || line[0] == '[' || line[0] == '#') continue;
        // Six columns serve both layouts: "    2 " normally and "     2" with letter A. stol stops
        // at the trailing blank.
        const std::string head = line.substr(0, 6);
        if (head.find_first_not_of(" 0123456789") != std::string::npos ||
            head.find_first_of("0123456789") == std::string::npos)
            continue;
        n.push_back(std::stol(head));
    }
    return n;
}

// ALL 3, DX 2 (the older erased), one-letter board A 1; times interleaved:
// newest first they are A1, ALL3, DX2, ALL2, DX1(erased), ALL1.
void boards()
{
    put_mail("info/all", T0, bulletin("DL2XYZ", "All one"));
    mail erased = bulletin("DL3XYZ", "Dx one", "DX");
    // The erased message still takes a position in the check list, number 5, and shows up with -v.
    erased.fwdline = "*E";
    put_mail("info/dx", T0 + 60, erased);
    put_mail("info/all", T0 + 120, bulletin("DL2XYZ", "All two"));
    put_mail("info/dx", T0 + 180, bulletin("DL3XYZ", "Dx two", "DX"));
    put_mail("info/all", T0 + 240, bulletin("DL2XYZ", "All three"));
    put_mail("info/a", T0 + 300, bulletin("DL4XYZ", "Letter board", "A"));
}

// The user's CHECK letters, stored: CHECK reloads the user record.
void check_letters(const char* letters)
{
    session_t* s = cursession();
    s->user.optmask[OPT_CHECK] = letters_mask(letters);
    saveuser(&s->user);
}

struct check_case {
    const char* line;
    std::vector<long> want;
    int sysop = 0;
    const char* text = nullptr;
};

// The positions are 1 board A, 2 ALL, 3 DX, 4 ALL, 5 DX erased, 6 ALL. A plain user misses 1 and
// 5. A single number is an upper end, so "3" means 1 to 3 and shows 2 and 3. "ALL T" finds "All
// three" and "All two" without regard to letter case. 9-12 lies beyond the list and gives [60].
const check_case check_cases[] = {
    {"CHECK -r-", {2, 3, 4, 6}},              // -r-: no time limit
    {"CHECK -r-", {1, 2, 3, 4, 6}, 1},         // the one-letter board for sysops
    {"CHECK -r- -v", {2, 3, 4, 5, 6}},
    {"CHECK -r- 3", {2, 3}},                   // start = end: from position 1
    {"CHECK -r- 3-4", {3, 4}},
    {"CHECK -r- 9-12", {}, 0, "[60]"},
    {"CHECK -r- DX", {3}},
    {"CHECK -r- \"ALL T\"", {2, 4}},
};

TEST_F(ListingTest, CheckListsNewestFirstWithItsFilters)
{
    boards();
    for (const check_case& c : check_cases) {
        SCOPED_TRACE(c.line);
        static const check_case* cur;
        static std::string seen;
        cur = &c;
        listing([] {
            session_t* s = cursession();
            check_letters("W");
            makecheck();
            // Set for each row, 0 included, so that no row depends on the rights an earlier one
            // had.
            s->sysop = std::uint8_t(cur->sysop);
            seen = command(cur->line);
        });
        EXPECT_EQ(positions(seen), c.want) << seen;
        if (c.text) { EXPECT_NE(seen.find(c.text), std::string::npos) << seen; }
    }
}

struct format_case {
    const char* letters;
    const char* want;
    int fbb = 0;
};

// All rows print position 2, "All three", stored at T0 + 240 seconds, hence 12:04. BZL adds 120
// bytes, 3 lines and the lifetime 999. The last row has the letters of the first; fbbcheckmode
// alone changes its layout.
const format_case format_cases[] = {
    {"W", "    2 DL2XYZ > ALL        3 All three"},
    {"XW", "    2 DL2XYZ > ALL           3 All three"},
    {"AW", "     2 DL2XYZ > ALL        3 All three"},
    {"DTW", "    2 DL2XYZ > ALL        3 31.12 12:04 All three"},
    {"BZLW", "    2 DL2XYZ > ALL        3   120    3 999 All three"},
    {"MFW", "    2 DL2XYZ > ALL        3        @WW     All three"},
    {"W", "100004 B   120 ALL     @WW     DL2XYZ  31.12.25 All three", 1},
};

TEST_F(ListingTest, CheckLineLayoutByLetter)
{
    boards();
    for (const format_case& c : format_cases) {
        SCOPED_TRACE(c.letters);
        static const format_case* cur;
        static std::string seen;
        cur = &c;
        listing([] {
            session_t* s = cursession();
            s->user.fbbcheckmode = std::uint8_t(cur->fbb);
            check_letters(cur->letters);
            makecheck();
            seen = command("CHECK -r- 2-2");
        });
        // The added newline ties the subject to the end of the line, so a column printed after it
        // would fail the test.
        EXPECT_NE(seen.find(std::string(c.want) + "\n"), std::string::npos) << seen;
    }
}

TEST_F(ListingTest, CheckStopsAtTheCheckTimeButAlwaysShowsTheNewest)
{
    boards();
    static std::string recent, nothing;
    listing([] {
        session_t* s = cursession();
        check_letters("W");
        makecheck();
        // Board A (T0 + 300), ALL (T0 + 240) and DX (T0 + 180) are newer. Position 1 is hidden
        // from a plain user, so 2 and 3 are left.
        s->user.checktime = T0 + 150;
        saveuser(&s->user);
        recent = command("CHECK");
        // Later than all the mail, so only the newest message would be shown, and that one is on
        // the hidden board.
        s->user.checktime = T0 + 900;
        saveuser(&s->user);
        nothing = command("CHECK");
    });
    EXPECT_EQ(positions(recent), (std::vector<long>{2, 3})) << recent;
    EXPECT_EQ(positions(nothing), (std::vector<long>{})) << nothing;   // position 1 is A's
}

TEST_F(ListingTest, NumberFileOneRecordShortIsRenumberedFirst)
{
    boards();
    static std::string refused, after;
    listing([] {
        check_letters("W");
        makecheck();
        const std::string nums = file("checknum.vmr");
        // Four bytes less is one number record less: the file no longer fits the check list. CHECK
        // then prints [61] and no lines, and asks for the renumbering.
        write_boxfile("checknum.vmr", nums.substr(0, nums.size() - 4));
        refused = command("CHECK -r-");
        wdelay(10000);                  // the renumbering job runs meanwhile
        after = command("CHECK -r-");
    });
    EXPECT_NE(refused.find("[61]"), std::string::npos) << refused;
    EXPECT_TRUE(positions(refused).empty());
    EXPECT_NE(file("trace/syslog_r.vmr").find("checknum.vmr not valid, force REORG N"),
              std::string::npos);
    // The same positions as with an undamaged number file.
    EXPECT_EQ(positions(after), (std::vector<long>{2, 3, 4, 6})) << after;
}

TEST_F(ListingTest, CheckcountCountsBulletinsSinceTheCheckTime)
{
    boards();
    static std::string seen;
    listing([] {
        makecheck();
        cursession()->newcheck = T0 + 150;
        seen = command("CHECKCOUNT");
    });
    // Three bulletins are newer than T0 + 150: those on A, ALL and DX. The one on the one-letter
    // board counts here, although CHECK hides it from a plain user.
    EXPECT_NE(seen.find("[64:3]"), std::string::npos) << seen;
}

} // namespace
} // namespace vm::test
