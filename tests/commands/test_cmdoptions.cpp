// Option letters and message ranges as typed after a command, and the
// effective options against the user's default masks.
#include "commands/cmdoptions.h"

#include "test_dispatch_fixture.h"

#include <string>
#include <vector>

namespace vm {
namespace {

using test::DispatchTest;

constexpr std::uint32_t bits(const char* letters) { return letter_mask(letters); }

struct option_case {
    const char* line;
    std::uint32_t set;
    std::uint32_t removed;
    const char* after;       // the line once the options are blanked out
};

const option_case option_cases[] = {
    {"-c", bits("C"), 0, "  "},
    {"-c+", bits("C"), 0, "   "},
    {"-c-", 0, bits("C"), "   "},
    {"-ab", bits("AB"), 0, "   "},
    {"-a-b", bits("B"), bits("A"), "    "},
    {"-a -b x", bits("AB"), 0, "      x"},
    {"-A+B- all", bits("A"), bits("B"), "      all"},
    {"-5", 0, 0, "-5"},                       // a range, not an option
    {"-c -5", bits("C"), 0, "   -5"},
    {"all -c", 0, 0, "all -c"},               // options come first
    {"-", 0, 0, "-"},
    {"-x5", bits("X"), 0, "  5"},
    {"", 0, 0, ""},
};

TEST_F(DispatchTest, ScanOptionsFillsSetAndKeep)
{
    session([] {
        session_t* s = cursession();
        for (const auto& c : option_cases) {
            std::string line = c.line;
            std::vector<char> buf(line.begin(), line.end());
            buf.push_back(0);
            scanoptions(buf.data());
            EXPECT_EQ(s->optset, c.set) << c.line;
            EXPECT_EQ(s->optkeep, ~c.removed) << c.line;
            EXPECT_STREQ(buf.data(), c.after) << c.line;
        }
    });
}

struct effective_case {
    int kind;
    int userboard;
    const char* typed;
    std::uint32_t expect;
    int nopaging;
    int kind_after;
};

TEST_F(DispatchTest, EffectiveOptionsCombineTheDefaultMask)
{
    const effective_case cases[] = {
        {OPT_IDIR, 0, "", bits("ADK"), 0, OPT_IDIR},       // nothing typed: the default
        {OPT_IDIR, 0, "-c", bits("ACDK"), 1, OPT_IDIR},    // C adds and stops paging
        {OPT_IDIR, 0, "-d-", bits("AK"), 0, OPT_IDIR},     // removed for this command
        {OPT_IDIR, 0, "-d-z", bits("AKZ"), 0, OPT_IDIR},
        {OPT_IDIR, 1, "", bits("U"), 0, OPT_UDIR},         // a mailbox uses the user mask
        {OPT_ILIST, 1, "", bits("L"), 0, OPT_ULIST},
        {OPT_PS, 1, "-b", bits("BP"), 0, OPT_PS},          // odd kinds stay
    };
    session([&] {
        session_t* s = cursession();
        s->user.optmask[OPT_IDIR] = bits("ADK");
        s->user.optmask[OPT_UDIR] = bits("U");
        s->user.optmask[OPT_ULIST] = bits("L");
        s->user.optmask[OPT_PS] = bits("P");
        for (const auto& c : cases) {
            char line[16];
            std::snprintf(line, sizeof line, "%s", c.typed);
            s->optkind = std::int16_t(c.kind);
            s->userboard = std::uint8_t(c.userboard);
            s->nopaging = 0;
            scanoptions(line);
            EXPECT_EQ(setoptions(), c.nopaging) << c.typed;
            EXPECT_EQ(s->options, c.expect) << c.typed;
            EXPECT_EQ(s->optkind, c.kind_after) << c.typed;
        }
    });
}

struct range_case {
    const char* line;
    int given;
    int from;
    int to;
    const char* after;
};

const range_case range_cases[] = {
    {"5", 1, 5, 5, ""},
    {"5-9", 1, 5, 9, ""},
    {"5-", 1, 5, -1, ""},
    {"-5", 1, 0, 5, ""},                  // the last five
    {"ALL 5-", 1, 5, -1, "ALL "},         // the last word is cut off
    {"3-4 ALL", 1, 3, 4, "    ALL"},      // an inner word is blanked
    {"9-5", 0, 1, -1, "9-5"},             // end before start
    {"0", 0, 1, -1, "0"},
    {"05", 0, 1, -1, "05"},
    {"x5 5x 7", 1, 7, 7, "x5 5x "},       // words that are not ranges are skipped
    {"5-9-", 0, 1, -1, "5-9-"},
    {"1234567890", 0, 1, -1, "1234567890"},  // too long to be a number
    {"", 0, 1, -1, ""},
};

TEST_F(DispatchTest, ScanRangeTakesTheFirstWholeRange)
{
    session([] {
        session_t* s = cursession();
        for (const auto& c : range_cases) {
            char line[32];
            std::snprintf(line, sizeof line, "%s", c.line);
            s->rangegiven = 9;
            scanrange(line);
            EXPECT_EQ(s->rangegiven, c.given) << c.line;
            EXPECT_EQ(s->rangefrom, c.from) << c.line;
            EXPECT_EQ(s->rangeto, c.to) << c.line;
            EXPECT_STREQ(line, c.after) << c.line;
        }
    });
}

TEST_F(DispatchTest, RefuseInJobOnlyInThatJob)
{
    static int refused[2];
    session([] {
        session_t* s = cursession();
        s->job = J_IDLE;
        refused[0] = refuseinjob(J_TELL);
        s->job = J_TELL;
        refused[1] = refuseinjob(J_TELL);
    });
    EXPECT_EQ(refused[0], 0);
    EXPECT_EQ(refused[1], 1);
    EXPECT_NE(out().find("[81:"), std::string::npos);
}

} // namespace
} // namespace vm
