// One parameter line: keys and abbreviations, value conversion, the checks
// with their traces, comments and file mode.
#include "config/params.h"
#include "param_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vm::test {
namespace {

// Feeds single parameter lines to mbinitbef() and compares its result, the values left in the
// global par and the lines in the trace log. Each table row is one case: an optional preparing
// line, the line under test and what must follow from them. The table loop gives each row a fresh
// parameter block and an emptied log, so rows don't depend on their order. The remaining tests
// cover what the table leaves out: path keys, which also create directories, and a walk through
// parkeys() showing that the names in the list are accepted as keys.
struct line_case {
    const char* before;     // a line set first (file mode), or null
    const char* line;
    // With 0 the line counts as typed by the sysop. That changes more than the comment handling: a
    // boxaddress line with a valid call clears par.disable only with 0, while the same kind of
    // line read with 1 leaves it set.
    int fileflag;
    // 1 means the line was taken, not that its value was: "paclen 30" is refused with a trace and
    // still gives 1, and so do headings, comments and blank lines. The rows expecting 0 have an
    // unknown key.
    int result;
    // Runs right after the line was set. A plain function pointer is enough because the checks
    // read the global par and capture nothing.
    void (*check)();
    const char* trace;      // the one trace line expected, or null for none
};

// An expected value may be the default, the nearest limit or a cut text, depending on the key.
// Example: after "minpaclen 100" the line "maxpaclen 80" is not above the minimum and gives 256,
// while 101 is just above it and stays. Calls are cut to fit, so "toolongcall" ends as the six
// characters "TOOLON".
const line_case cases[] = {
    // The address line of a hand-edited file, with blanks, '=' and a comment.
    {nullptr, "BoxAddress = db0xyz.#bay.deu.eu ; my box", 1, 1,
     [] { EXPECT_STREQ(par.boxadress, "DB0XYZ.#BAY.DEU.EU"); EXPECT_STREQ(par.boxcall, "DB0XYZ"); },
     nullptr},
    {nullptr, "boxadress db0xyz-3.#bay", 1, 1,
     [] { EXPECT_STREQ(par.boxcall, "DB0XYZ"); EXPECT_EQ(par.disable, 1); }, nullptr},
    {nullptr, "boxaddress toolongcall.#bay", 1, 1,
     [] { EXPECT_STREQ(par.boxcall, "TOOLON"); }, nullptr},
    // Typed by the sysop with a valid call, the address enables the box.
    {nullptr, "boxaddress db0xyz.#bay", 0, 1, [] { EXPECT_EQ(par.disable, 0); }, nullptr},
    {nullptr, "boxaddress xyz.#bay", 0, 1, [] { EXPECT_EQ(par.disable, 1); }, nullptr},
    {nullptr, "paclen 30", 1, 1, [] { EXPECT_EQ(par.paclen, 0); },
     "#S mbinitbef: paclen only between 40-255 or 0"},
    {nullptr, "paclen 256", 1, 1, [] { EXPECT_EQ(par.paclen, 0); },
     "#S mbinitbef: paclen only between 40-255 or 0"},
    {"paclen 100", "paclen 0", 1, 1, [] { EXPECT_EQ(par.paclen, 0); }, nullptr},
    {nullptr, "paclen 255", 1, 1, [] { EXPECT_EQ(par.paclen, 255); }, nullptr},
    {nullptr, "minpaclen 39", 1, 1, [] { EXPECT_EQ(par.minpaclen, 40); },
     "#S mbinitbef: minpaclen too small, now 40"},
    {nullptr, "maxpaclen 257", 1, 1, [] { EXPECT_EQ(par.maxpaclen, 256); },
     "#S mbinitbef: maxpaclen too big, now 256"},
    {"minpaclen 100", "maxpaclen 80", 1, 1, [] { EXPECT_EQ(par.maxpaclen, 256); },
     "#S mbinitbef: maxpaclen <= minpaclen, now 256"},
    {"minpaclen 100", "maxpaclen 101", 1, 1, [] { EXPECT_EQ(par.maxpaclen, 101); }, nullptr},
    {nullptr, "summertime 2", 1, 1, [] { EXPECT_EQ(par.summertime, 1); },
     "#S mbinitbef: summertime only 0 or 1, set to 1"},
    {nullptr, "summertime 0", 1, 1, [] { EXPECT_EQ(par.summertime, 0); }, nullptr},
    {nullptr, "timeslot 5", 1, 1, [] { EXPECT_EQ(par.timeslot, 2); }, nullptr},
    {nullptr, "scrolldelay 9", 1, 1, [] { EXPECT_EQ(par.scrolldelay, 1); }, nullptr},
    // Abbreviations: the only TR key; the first of the DEF keys.
    {nullptr, "tr 0", 1, 1, [] { EXPECT_EQ(par.tracelevel, 0); }, nullptr},
    {nullptr, "def 1", 1, 1, [] { EXPECT_STREQ(par.defprompt, "1"); EXPECT_EQ(par.defhelp, 2); },
     nullptr},
    {nullptr, "defrea 3", 1, 1, [] { EXPECT_EQ(par.defrea, 3); }, nullptr},
    {nullptr, "box db0abc.#bay", 1, 1, [] { EXPECT_STREQ(par.boxcall, "DB0ABC"); }, nullptr},
    // Lines that are taken without doing anything.
    {nullptr, "[mailbox]", 1, 1, [] { EXPECT_STREQ(par.boxcall, "MYCALL"); }, nullptr},
    {nullptr, "; paclen 30", 1, 1, [] { EXPECT_EQ(par.paclen, 0); }, nullptr},
    {nullptr, "  ,, ", 1, 1, [] {}, nullptr},
    {nullptr, ", ;x", 0, 1, [] {}, nullptr},
    {"mycall DB0XYZ-3", "mycall", 1, 1, [] { EXPECT_STREQ(par.mycall[0], "DB0XYZ-3"); }, nullptr},
    {nullptr, "paclen =   ", 1, 1, [] { EXPECT_EQ(par.paclen, 0); }, nullptr},
    {nullptr, "purgehour 3", 1, 1, [] {}, nullptr},
    // Unknown keys, with or without a value.
    {nullptr, "frobnicate 7", 1, 0, [] {}, nullptr},
    {nullptr, "frobnicate", 0, 0, [] {}, nullptr},
    {nullptr, "paclenx 100", 1, 0, [] { EXPECT_EQ(par.paclen, 0); }, nullptr},
    {nullptr, "tcpiptrace 0", 1, 1, [] {}, nullptr},
    // File mode drops comments and turns control characters into blanks.
    {nullptr, "paclen\t100\r", 1, 1, [] { EXPECT_EQ(par.paclen, 100); }, nullptr},
    {nullptr, "\t paclen 100", 1, 1, [] { EXPECT_EQ(par.paclen, 100); }, nullptr},
    {nullptr, "defprompt a;b", 0, 1, [] { EXPECT_STREQ(par.defprompt, "a;b"); }, nullptr},
    {nullptr, "defprompt a;b", 1, 1, [] { EXPECT_STREQ(par.defprompt, "a"); }, nullptr},
    // Conversions and corrections.
    {nullptr, "infolife 0", 1, 1, [] { EXPECT_EQ(par.infolife, 999); }, nullptr},
    {nullptr, "userlife 0", 1, 1, [] { EXPECT_EQ(par.userlife, 999); }, nullptr},
    {nullptr, "oldestfwd 0", 1, 1, [] { EXPECT_EQ(par.oldestfwd, 999); }, nullptr},
    {nullptr, "oldestbeacon 1001", 1, 1, [] { EXPECT_EQ(par.oldestbeacon, 1); }, nullptr},
    {nullptr, "oldestbeacon 1000", 1, 1, [] { EXPECT_EQ(par.oldestbeacon, 1000); }, nullptr},
    {nullptr, "bidoffset 4", 1, 1, [] { EXPECT_EQ(par.bidoffset, 0); }, nullptr},
    {nullptr, "bidoffset 3", 1, 1, [] { EXPECT_EQ(par.bidoffset, 3); }, nullptr},
    {nullptr, "ltquery 3", 1, 1, [] { EXPECT_EQ(par.ltquery, 0); }, nullptr},
    {nullptr, "tellmode 9", 1, 1, [] { EXPECT_EQ(par.tellmode, 2); }, nullptr},
    {nullptr, "maxbids 1000", 1, 1, [] { EXPECT_EQ(par.maxbids, 131072u); }, nullptr},
    {nullptr, "maxbids -5", 1, 1, [] { EXPECT_EQ(par.maxbids, 131072u); }, nullptr},
    {nullptr, "maxbids 200000", 1, 1, [] { EXPECT_EQ(par.maxbids, 200000u); }, nullptr},
    {nullptr, "userquota many", 1, 1, [] { EXPECT_EQ(par.userquota, 0); }, nullptr},
    {nullptr, "stimeoffset -2", 1, 1, [] { EXPECT_EQ(par.stimeoffset, -2); }, nullptr},
    {nullptr, "sysopcall dl1abcdef", 1, 1, [] { EXPECT_STREQ(par.sysopcall, "DL1ABC"); }, nullptr},
    {nullptr, "defcmd check", 1, 1, [] { EXPECT_STREQ(par.defcmd, "CHECK"); }, nullptr},
    {nullptr, "boxheader 123456789012345678901234567890123456789012345678", 1, 1,
     [] { EXPECT_STREQ(par.boxheader, "12345678901234567890123456789012345678901234"); }, nullptr},
    {nullptr, "m_filter filter.sh -x", 1, 1, [] { EXPECT_STREQ(par.m_filter, "filter.sh -x"); },
     nullptr},
    {nullptr, "mycall db0xyz-8 db0xyz-7  db0xyz-1 a b", 1, 1,
     [] {
         EXPECT_STREQ(par.mycall[0], "DB0XYZ-8");
         // The two blanks before db0xyz-1 count as one separator; an empty entry for them would
         // push this call to index 3.
         EXPECT_STREQ(par.mycall[2], "DB0XYZ-1");
         EXPECT_STREQ(par.mycall[3], "A");
     },
     nullptr},
    {nullptr, "mycall verylongcall-15", 1, 1, [] { EXPECT_STREQ(par.mycall[0], "VERYLONGC"); },
     nullptr},
    // Option letters add to the defaults of this load.
    {nullptr, "defidir x-b!", 1, 1,
     [] { EXPECT_EQ(par.opt[OPT_IDIR], letter_mask("ABDEKLMWXYZ")); }, nullptr},
    {"defps c", "defps A", 1, 1, [] { EXPECT_EQ(par.opt[OPT_PS], letter_mask("AC")); }, nullptr},
    // The box call must stay valid under a new CALLFORMAT.
    {"boxaddress db0xyz.#bay", "callformat 1", 1, 1, [] { EXPECT_EQ(par.callformat, 1); }, nullptr},
    {"boxaddress db0xyz.#bay", "callformat 3", 1, 1, [] { EXPECT_EQ(par.callformat, 0); }, nullptr},
    {"boxaddress g4abc.#gbr", "callformat 1", 1, 1, [] { EXPECT_EQ(par.callformat, 2); },
     "#S mbinitbef: box callformat wrong, not saved"},
};

// Adds nothing to ParamHome but the suite name; each TEST_F below still gets its own temporary
// directory.
class Mbinitbef : public ParamHome {};

// Walks the table within one test, so SetUp() runs once for all rows and the loop itself has to
// reset what a row could leave behind.
TEST_F(Mbinitbef, LinesSetCheckAndTrace)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Back to the defaults for each row; otherwise a paclen of 100 from one row would still be
        // there when a later one expects 0.
        par = params_t{};
        if (c.before) {
            // The preparing line is set in file mode and has to be accepted, since the row's
            // expectation builds on it. A failure here ends the whole test, not just this row.
            ASSERT_EQ(mbinitbef(c.before, 1), 1);
        }
        // Cleared after the preparing line, so that only traces of the line under test are
        // counted.
        clear_traces();
        EXPECT_EQ(mbinitbef(c.line, c.fileflag), c.result);
        c.check();
        const auto lines = traces();
        if (c.trace) {
            // Must be an ASSERT: with an empty vector the access to lines[0] below would be out of
            // range.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], c.trace);
        } else {
            // The message operand is evaluated only when the check fails, that is when lines has
            // an element, so lines[0] is not touched for an empty vector.
            EXPECT_TRUE(lines.empty()) << lines[0];
        }
    }
}

// The paths are relative, so the directories appear below the temporary home that SetUp() made the
// current directory, and TearDown() removes them with it.
TEST_F(Mbinitbef, PathsAreCanonicalAndCreated)
{
    EXPECT_EQ(mbinitbef("userpath Mail\\Users\\", 1), 1);
    EXPECT_STREQ(par.userpath, "mail/users");
    EXPECT_TRUE(std::filesystem::is_directory("mail/users"));
    EXPECT_EQ(mbinitbef("infopath Boards/", 1), 1);
    EXPECT_STREQ(par.infopath, "boards");
    EXPECT_TRUE(std::filesystem::is_directory("boards"));
    // The 34 characters given are cut to 28, in the middle of the third component: 10 + 1 + 10 + 1
    // + 6.
    EXPECT_EQ(mbinitbef("infopath abcdefghij/abcdefghij/abcdefghij/x", 1), 1);
    EXPECT_STREQ(par.infopath, "abcdefghij/abcdefghij/abcdef");
}

// Checks acceptance only. The value 1 is out of range for some keys and gets corrected, but a
// corrected value still returns 1.
TEST_F(Mbinitbef, EveryKeyIsKnown)
{
    // The list ends with a null pointer, which is what stops the loop.
    const char* const* keys = parkeys();
    int n = 0;
    for (; keys[n]; ++n) {
        SCOPED_TRACE(keys[n]);
        const std::string line = std::string(keys[n]) + " 1";
        // The paths would create directories named "1"; they are covered above.
        if (std::string(keys[n]).find("PATH") == std::string::npos) {
            EXPECT_EQ(mbinitbef(line.c_str(), 1), 1);
        }
    }
    // n also counts the PATH keys skipped above, because the loop header advances it. A key added
    // to or removed from parkeys() needs this number changed too.
    EXPECT_EQ(n, 86);   // 85 settings and the written-only "tcpiptrace"
}

} // namespace
} // namespace vm::test
