// The date texts of every format number and the duration texts of every mode.
#include "test_time_fixture.h"

namespace vm::test {
namespace {

struct format_case {
    int n;
    const char* local;   // STIMEOFFSET 1, SUMMERTIME 1: 12:20:30 CEST
    const char* utc;     // PCISUTC 1: 10:20:30
};

// 2024-07-15 10:20:30 UTC, a Monday.
const format_case format_cases[] = {
    {0, "15.07", "15.07"},
    {1, "15.07.24", "15.07.24"},
    {2, "15.07.2024", "15.07.2024"},
    {3, "12:20l", "10:20z"},
    {4, "12:20:30l", "10:20:30z"},
    {5, "240715/1220", "240715/1020"},
    {6, "20240715122030", "20240715102030"},
    {7, "1507241220", "1507241020"},
    {8, "240715", "240715"},
    {9, "20240715", "20240715"},
    {10, "15.07.24 12:20l", "15.07.24 10:20z"},
    {11, "15.07.24 12:20:30l", "15.07.24 10:20:30z"},
    {12, "15.07.2024 12:20:30l", "15.07.2024 10:20:30z"},
    {13, "Mon, 15 Jul 2024 12:20:30", "Mon, 15 Jul 2024 10:20:30"},
    {14, "Mon, 2024-Jul-15 12:20:30l", "Mon, 2024-Jul-15 10:20:30z"},
    {15, "2024-07-15 12:20:30l", "2024-07-15 10:20:30z"},
    {16, "40715", "40715"},
    {17, "0715/1220", "0715/1020"},
    {18, "Mon, 15-Jul-2024 12:20:30 GMT", "Mon, 15-Jul-2024 10:20:30 GMT"},
    {19, "", ""},
    {-1, "", ""},
};

using DateFormats = TimeTest;

TEST_F(DateFormats, EveryFormatLocalAndUtc) {
    for (const auto& c : format_cases) {
        SCOPED_TRACE(c.n);
        local();
        EXPECT_EQ(std::string(datestr(std::int32_t(JULY), c.n)), c.local);
        utc();
        EXPECT_EQ(std::string(datestr(std::int32_t(JULY), c.n)), c.utc);
    }
}

// A winter time keeps its winter offset even while summer time is in effect.
TEST_F(DateFormats, WinterTimeShownInSummerKeepsItsOffset) {
    at(JULY);
    EXPECT_EQ(std::string(datestr(std::int32_t(WINTER), 11)), "10.01.24 09:09:07l");
}

// With no offset at all the time shown is UTC and says so.
TEST_F(DateFormats, ZeroOffsetInWinterIsMarkedUtc) {
    par.stimeoffset = 0;
    EXPECT_EQ(std::string(datestr(std::int32_t(WINTER), 4)), "08:09:07z");
    EXPECT_EQ(std::string(datestr(std::int32_t(JULY), 4)), "11:20:30l");
}

TEST_F(DateFormats, JulyWithDefaultZoneHasOffset7200) {
    EXPECT_EQ(utcoffset(), 7200);
    EXPECT_EQ(dstoffset(), 3600);
    utc();
    EXPECT_EQ(utcoffset(), 0);
    EXPECT_EQ(dstoffset(), 3600);   // the summer part alone does not look at PCISUTC
}

TEST_F(DateFormats, YearDigitsAcrossCenturyAndDecade) {
    utc();
    const std::int32_t y2000 = 946684800;   // 2000-01-01 00:00:00
    EXPECT_EQ(std::string(datestr(y2000, 1)), "01.01.00");
    EXPECT_EQ(std::string(datestr(y2000, 16)), "00101");
    EXPECT_EQ(std::string(datestr(y2000 - 1, 12)), "31.12.1999 23:59:59z");
    EXPECT_EQ(std::string(datestr(y2000 - 1, 13)), "Fri, 31 Dec 1999 23:59:59");
}

TEST_F(DateFormats, LeapDay) {
    utc();
    const std::int32_t feb29 = 1709164800;  // 2024-02-29 00:00:00
    EXPECT_EQ(std::string(datestr(feb29, 15)), "2024-02-29 00:00:00z");
    EXPECT_EQ(std::string(datestr(feb29 + 86400, 2)), "01.03.2024");
}

struct dur_case {
    std::int64_t value;
    int mode;
    const char* text;
};

const dur_case dur_cases[] = {
    // mode 1: seconds, one unit, cut down
    {0, 1, "0s"},
    {239, 1, "239s"},
    {240, 1, "4m"},
    {14399, 1, "239m"},
    {14400, 1, "4h"},
    {345599, 1, "95h"},
    {345600, 1, "4d"},
    {31535999, 1, "364d"},
    {31536000, 1, "1y"},
    {94608000, 1, "3y"},
    // mode 2: ticks of 55 ms, tenths below 10 s
    {0, 2, "0.0s"},
    {1, 2, "0.0s"},
    {2, 2, "0.1s"},
    {180, 2, "9.9s"},
    {181, 2, "9.9s"},
    {182, 2, "10s"},
    {4363, 2, "239s"},
    {4364, 2, "4m"},
    // mode 3: ticks as seconds and hundredths
    {0, 3, "0.00"},
    {1, 3, "0.05"},
    {19, 3, "1.04"},
    {1000, 3, "55.00"},
    // mode <= 0: days.hh:mm
    {0, 0, "00:00"},
    {59, 0, "00:00"},
    {3660, 0, "01:01"},
    {86399, 0, "23:59"},
    {86400, 0, "1.00:00"},
    {90061, 0, "1.01:01"},
    {90061, -3, "1.01:01"},
    {86400LL * 999 + 3599, 0, "999.00:59"},
    {86400LL * 1000, 0, "-:--"},
    {86400000, 0, "-:--"},
    {-1, 0, "-:--"},
    // unknown modes
    {5, 4, ""},
};

TEST(DurationTexts, EveryMode) {
    for (const auto& c : dur_cases) {
        SCOPED_TRACE(testing::Message() << c.value << " mode " << c.mode);
        EXPECT_EQ(std::string(durstr(c.value, c.mode)), c.text);
    }
}

} // namespace
} // namespace vm::test
