// Summer time by the European rule, 2024 to 2030: both edges, as offsets of
// the running clock and as the local time shown, in local and UTC mode.
#include "test_time_fixture.h"

namespace vm::test {
namespace {

struct dst_case {
    int year;
    int march;     // last Sunday of March
    int october;   // last Sunday of October
};

const dst_case dst_cases[] = {
    {2024, 31, 27}, {2025, 30, 26}, {2026, 29, 25}, {2027, 28, 31},
    {2028, 26, 29}, {2029, 25, 28}, {2030, 31, 27},
};

std::int32_t switch_at(int year, int month, int day) {
    return std::int32_t(days_from_civil(year, month, day) * 86400 + 3600);   // 01:00 UTC
}

using SummerTime = TimeTest;

TEST_F(SummerTime, EdgesAtOneUtcOnTheLastSundays) {
    for (const auto& c : dst_cases) {
        SCOPED_TRACE(c.year);
        const std::int32_t start = switch_at(c.year, 3, c.march);
        const std::int32_t end = switch_at(c.year, 10, c.october);
        EXPECT_EQ(breaktime(start).weekday, 0);
        EXPECT_EQ(breaktime(end).weekday, 0);
        EXPECT_FALSE(summer_at(start - 1));
        EXPECT_TRUE(summer_at(start));
        EXPECT_TRUE(summer_at(end - 1));
        EXPECT_FALSE(summer_at(end));
        // A week earlier is still winter: the last Sunday counts, not the
        // first Sunday from the 24th or 22nd on.
        EXPECT_FALSE(summer_at(start - 7 * 86400));
        EXPECT_TRUE(summer_at(end - 7 * 86400));
    }
}

TEST_F(SummerTime, LocalTimeShownAcrossTheEdges) {
    for (const auto& c : dst_cases) {
        SCOPED_TRACE(c.year);
        const std::int32_t start = switch_at(c.year, 3, c.march);
        const std::int32_t end = switch_at(c.year, 10, c.october);
        local();
        EXPECT_EQ(std::string(datestr(start - 1, 4)), "01:59:59l");
        EXPECT_EQ(std::string(datestr(start, 4)), "03:00:00l");
        EXPECT_EQ(std::string(datestr(end - 1, 4)), "02:59:59l");
        EXPECT_EQ(std::string(datestr(end, 4)), "02:00:00l");
        utc();
        EXPECT_EQ(std::string(datestr(start - 1, 4)), "00:59:59z");
        EXPECT_EQ(std::string(datestr(start, 4)), "01:00:00z");
        EXPECT_EQ(std::string(datestr(end - 1, 4)), "00:59:59z");
        EXPECT_EQ(std::string(datestr(end, 4)), "01:00:00z");
    }
}

TEST_F(SummerTime, OffsetsOfTheRunningClock) {
    for (const auto& c : dst_cases) {
        SCOPED_TRACE(c.year);
        const std::int32_t start = switch_at(c.year, 3, c.march);
        const std::int32_t end = switch_at(c.year, 10, c.october);
        const struct { std::int32_t t; int dst; } edges[] = {
            {start - 1, 0}, {start, 3600}, {end - 1, 3600}, {end, 0}};
        for (const auto& e : edges) {
            at(e.t);
            local();
            EXPECT_EQ(dstoffset(), e.dst);
            EXPECT_EQ(utcoffset(), 3600 + e.dst);
            EXPECT_EQ(utctime(), e.t);          // the computer clock is UTC
            utc();
            EXPECT_EQ(utcoffset(), 0);
        }
    }
}

TEST_F(SummerTime, SummertimeZeroNeverShifts) {
    par.summertime = 0;
    EXPECT_EQ(dstoffset(), 0);
    EXPECT_EQ(utcoffset(), 3600);
    EXPECT_EQ(std::string(datestr(std::int32_t(JULY), 4)), "11:20:30l");
}

// Local times that do not exist (spring) or exist twice (autumn) still map to
// one UTC second; an ordinary one maps back to itself.
TEST_F(SummerTime, LocalToUtcAroundTheEdges) {
    const std::int64_t d = days_from_civil(2026, 3, 29) * 86400;
    EXPECT_EQ(local2utc(d), d - 3600);                         // 00:00 CET
    EXPECT_EQ(local2utc(d + 2 * 3600 + 1800), d + 3600 + 1800); // 02:30 is skipped: as CET
    EXPECT_EQ(local2utc(d + 4 * 3600), d + 2 * 3600);          // 04:00 CEST
    const std::int64_t o = days_from_civil(2026, 10, 25) * 86400;
    EXPECT_EQ(local2utc(o + 2 * 3600 + 1800), o + 1800);       // 02:30 twice: the first
    EXPECT_EQ(local2utc(o + 4 * 3600), o + 3 * 3600);          // 04:00 CET
    utc();
    EXPECT_EQ(local2utc(d + 5), d + 5);
}

} // namespace
} // namespace vm::test
