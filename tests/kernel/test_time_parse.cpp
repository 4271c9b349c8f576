// Dates written by users, the yymmdd form, the DOS packed form and the
// same-day test, with round trips through the date texts.
#include "test_time_fixture.h"

namespace vm::test {
namespace {

// The hook lambdas in SetUp capture nothing, so they reach the collected output through this
// function. The string lives as long as the program and has to be cleared by its users.
std::string& shown() {
    static std::string s;
    return s;
}

class DateParsing : public TimeTest {
protected:
    // The base SetUp must run first because it saves the hooks. Saved after the assignments below,
    // the lambdas themselves would be restored and stay installed for later tests.
    void SetUp() override {
        TimeTest::SetUp();
        shown().clear();
        // Only number 89 yields the date text, so a different message number shows "?" and fails
        // the comparison in UserDates.
        hooks.msg = [](int n) -> const char* { return n == 89 ? "invalid date\n" : "?"; };
        hooks.output = [](const char* text) { shown() += text; };
    }
    // UTC seconds of a local midnight in central Europe.
    static std::int32_t midnight(int y, int m, int d, int offset) {
        // Local time is ahead of UTC, so the offset is subtracted: midnight of 2024-12-24 with
        // 3600 is 23:00 UTC on the 23rd.
        return std::int32_t(days_from_civil(y, m, d) * 86400 - offset);
    }
};

struct parse_case {
    const char* text;
    int y, m, d;       // y 0: invalid
    // The offset in force on the parsed date, not today's: "24.12.2024" expects 3600 although the
    // clock stands in July.
    int offset;        // of that local midnight
    // What was read is overwritten with blanks and the length stays the same, also for invalid
    // dates. "5-6-2030 x" becomes nine blanks and the x, while "ALL" holds no date, stays whole
    // and means today.
    const char* rest;  // the text afterwards
};

// Today is 2024-07-15.
const parse_case parse_cases[] = {
    {"24.12.2024", 2024, 12, 24, 3600, "          "},
    {"24.12.24", 2024, 12, 24, 3600, "        "},
    {"1.3.99", 1999, 3, 1, 3600, "      "},
    {"1.3.70", 1970, 3, 1, 3600, "      "},
    {"5-6-2030 x", 2030, 6, 5, 7200, "         x"},
    {"  24/12/2025 ALL", 2025, 12, 24, 3600, "             ALL"},
    {"24.12.", 2024, 12, 24, 3600, "      "},
    {"24.12 ALL", 2024, 12, 24, 3600, "      ALL"},
    {"24", 2024, 7, 24, 7200, "  "},
    {"24 5", 2024, 7, 24, 7200, "   5"},
    {"ALL", 2024, 7, 15, 7200, "ALL"},
    {"", 2024, 7, 15, 7200, ""},
    {"32.1.24", 0, 0, 0, 0, "       "},
    {"0.1.24", 0, 0, 0, 0, "      "},
    {"1.13.24", 0, 0, 0, 0, "       "},
    {"1.0.24", 0, 0, 0, 0, "      "},
    {"1.1.2040", 0, 0, 0, 0, "        "},
    {"1.1.1969", 0, 0, 0, 0, "        "},
    {"99999999999999.1.24", 0, 0, 0, 0, "                   "},
};

TEST_F(DateParsing, UserDates) {
    for (const auto& c : parse_cases) {
        SCOPED_TRACE(c.text);
        // SetUp runs once for the whole table, so each row clears the output itself.
        shown().clear();
        std::string text = c.text;
        const std::int32_t t = parsedate(text.data());
        EXPECT_EQ(text, c.rest);
        if (c.y) {
            EXPECT_EQ(t, midnight(c.y, c.m, c.d, c.offset));
            EXPECT_EQ(shown(), "");
        } else {
            EXPECT_EQ(t, 0);
            EXPECT_EQ(shown(), "invalid date\n");
        }
    }
}

// The same text in local mode would give a time 3600 s earlier.
TEST_F(DateParsing, UtcBoxTakesUtcMidnight) {
    utc();
    char text[] = "24.12.2024";
    EXPECT_EQ(parsedate(text), midnight(2024, 12, 24, 0));
}

struct yymmdd_case {
    const char* text;
    int y, m, d, offset;   // y 0: invalid
};

// Two-digit years from 70 on belong to the 1900s and lower ones to the 2000s, but 00 is refused.
// Text after the sixth digit is ignored, as in "260101xyz".
const yymmdd_case yymmdd_cases[] = {
    {"241224", 2024, 12, 24, 3600},
    {"240715", 2024, 7, 15, 7200},
    {"991231", 1999, 12, 31, 3600},
    {"700102", 1970, 1, 2, 3600},
    {"260101xyz", 2026, 1, 1, 3600},
    {"000101", 0, 0, 0, 0},   // year 0
    {"240100", 0, 0, 0, 0},   // day 0
    {"241301", 0, 0, 0, 0},   // month 13
    {"240001", 0, 0, 0, 0},   // month 0
    {"691231", 0, 0, 0, 0},   // 2069: beyond 32-bit times
    {"2412", 0, 0, 0, 0},
    {"24a224", 0, 0, 0, 0},
    {"", 0, 0, 0, 0},
};

TEST_F(DateParsing, SixDigitDates) {
    for (const auto& c : yymmdd_cases) {
        SCOPED_TRACE(c.text);
        // An invalid date gives 0, and midnight() is not called for those rows.
        EXPECT_EQ(yymmdd2time(c.text), c.y ? midnight(c.y, c.m, c.d, c.offset) : 0);
    }
    EXPECT_EQ(yymmdd2time(nullptr), 0);
}

// Every day of 2024 to 2030, local and UTC: the text of a date parses back to
// the same date at midnight.
TEST_F(DateParsing, RoundTripsThroughTheTexts) {
    for (int mode = 0; mode < 2; ++mode) {
        mode ? utc() : local();
        const char* const midnight_text = mode ? "00:00:00z" : "00:00:00l";
        const std::int64_t first = days_from_civil(2024, 1, 1), last = days_from_civil(2030, 12, 31);
        for (std::int64_t day = first; day <= last; ++day) {
            // Noon UTC is 13:00 or 14:00 local, so both modes show the same calendar day.
            const std::int32_t noon = std::int32_t(day * 86400 + 12 * 3600);
            const std::string yymmdd = datestr(noon, 8);
            std::string dmy = datestr(noon, 2);
            // The trace takes its copy of the text here, before parsedate blanks it.
            SCOPED_TRACE(dmy);
            const std::int32_t a = yymmdd2time(yymmdd.c_str());
            ASSERT_EQ(std::string(datestr(a, 8)), yymmdd);
            // On the days the clocks change, midnight and noon have different offsets: 2026-03-29
            // starts at 3600 and has 7200 by noon. Midnight must use its own.
            ASSERT_EQ(std::string(datestr(a, 4)), midnight_text);
            const std::int32_t b = parsedate(dmy.data());
            ASSERT_EQ(b, a);
            ASSERT_TRUE(sameday(b, noon) == 0);
        }
    }
}

TEST_F(DateParsing, DosPackedTime) {
    // 2024-07-15 12:20:30 local
    const std::uint32_t packed = dostime(std::int32_t(JULY));
    // The upper half holds the date: 44 * 512 + 7 * 32 + 15 = 22767.
    EXPECT_EQ(packed >> 16, (2024u - 1980) * 512 + 7 * 32 + 15);
    EXPECT_EQ(packed & 0xffff, 12u * 2048 + 20 * 32 + 30 / 2);
    EXPECT_EQ(dos2time(packed), std::int32_t(JULY));
    // Second 31 is halved to 15 like second 30, so it comes back as 30.
    EXPECT_EQ(dos2time(dostime(std::int32_t(JULY) + 1)), std::int32_t(JULY));  // two-second steps
    // WINTER ends in second 7, and one less is even, so nothing is lost. The winter offset must
    // apply both ways though the clock stands in July.
    EXPECT_EQ(dos2time(dostime(std::int32_t(WINTER) - 1)), std::int32_t(WINTER) - 1);
    EXPECT_EQ(dos2time(0), 0);
    utc();
    EXPECT_EQ(dostime(std::int32_t(JULY)) & 0xffff, 10u * 2048 + 20 * 32 + 15);
}

struct sameday_case {
    std::int32_t a, b;
    // 0 means the same day, as with a comparison function, and anything else a different one.
    int local;   // result in local mode
    int utc;     // and on a UTC box
};

const std::int32_t jul15 = std::int32_t(days_from_civil(2024, 7, 15) * 86400);
const sameday_case sameday_cases[] = {
    {jul15 + 3600 * 10, jul15 + 3600 * 11, 0, 0},
    {jul15 + 3600 * 10, jul15 + 86400 + 3600 * 10, 1, 1},
    {jul15 + 3600 * 21 + 1800, jul15 + 3600 * 22 + 1800, 1, 0},   // 23:30 and 00:30 local
    {jul15 - 3600, jul15 + 3600, 0, 1},                           // 01:00 and 03:00 local
    {0, jul15, 1, 1},
    {jul15, 0, 1, 1},
};

TEST_F(DateParsing, SameLocalDay) {
    for (const auto& c : sameday_cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        local();
        // Only zero or not zero is compared, so the table does not fix which nonzero value is
        // returned.
        EXPECT_EQ(sameday(c.a, c.b) != 0, c.local != 0);
        utc();
        EXPECT_EQ(sameday(c.a, c.b) != 0, c.utc != 0);
    }
}

} // namespace
} // namespace vm::test
