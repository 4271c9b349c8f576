// Mail file names: coding of the time, the years after 2025, the slot limit.
#include "kernel/fname.h"
#include "kernel/systime.h"
#include "kernel/trace.h"
#include "kernel_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vm {
namespace {

class FileName : public test::KernelTest {};

struct name_case { std::int32_t time; const char* name6; };
const name_case name_cases[] = {
    {631152000, "011000"},            // 1990-01-01 00:00:00, the first year
    {1705322096, "Y1FCHE"},           // 2024-01-15 12:34:56: minute even, 56 / 4 = 14
    {1705322156, "Y1FCHT"},           // 12:35:56: minute odd, 15 + 14 = 29
    {1767225598, "ZCVNTT"},           // 2025-12-31 23:59:58, the last year of 'Z'
    {1767225600, "[11000"},           // 2026-01-01 00:00:00, first year after 'Z'
    {1798761600, "]11000"},           // 2027-01-01: backslash skipped
    {2051222399, "~CVNTT"},           // 2034-12-31 23:59:59, the last year '~'
};

TEST_F(FileName, NewfnameCodesTheTime) {
    for (const auto& c : name_cases) {
        SCOPED_TRACE(c.name6);
        std::string name = newfname(c.time);
        ASSERT_EQ(name.size(), 7u);
        EXPECT_EQ(name.substr(0, 6), c.name6);
    }
}

TEST_F(FileName, F2timeRoundTripKeepsMinuteAndSequence) {
    for (const auto& c : name_cases) {
        SCOPED_TRACE(c.name6);
        for (char seq : {'0', '9', 'Z'}) {
            std::string name = std::string(c.name6) + seq;
            std::int32_t minute = c.time - c.time % 60;
            EXPECT_EQ(f2time(name.c_str()), minute + digit_value(seq));
            // Names are lower case on disk.
            std::string lower = name;
            for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_EQ(f2time(lower.c_str()), minute + digit_value(seq));
        }
    }
}

TEST_F(FileName, DigitsBeyondZReadBack) {
    const std::string late = "[]^_`{|}~";
    for (int i = 0; i < int(late.size()); i++) {
        EXPECT_EQ(name_digit(36 + i), late[i]);
        EXPECT_EQ(digit_value(late[i]), 36 + i);
    }
    for (char other : {'\\', '@', '-', 'a', ' ', '\0'}) EXPECT_EQ(digit_value(other), 0) << other;
    EXPECT_EQ(name_digit(45), '~');   // clamped, never a character outside the set
}

TEST_F(FileName, UpperCaseCompareKeepsTimeOrderAcrossYears) {
    // In time order; on disk they are lower case, where 'z' sorts after '['.
    std::vector<std::string> names = {"y1fche0", "zcvntt0", "zcvntt1", "[110000", "]110000",
                                      "~cvntt0"};
    std::vector<std::string> sorted = names;
    std::reverse(sorted.begin(), sorted.end());
    std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        return fname_compare(a.c_str(), b.c_str()) < 0;
    });
    EXPECT_EQ(sorted, names);
    EXPECT_EQ(fname_compare("ZCVNTT0", "zcvntt0"), 0);
}

TEST_F(FileName, F2timeOfOverlongNameTracesAndCuts) {
    EXPECT_EQ(f2time("Y1FCHE0XYZ"), 1705322040);
    EXPECT_STREQ(lasttrace(), "#F f2time: Y1FCHE0XYZ too long");
}

// 37 names in one 4-second slot: the 37th waits for the next slot.
std::vector<std::string> slot_names;
std::vector<std::int32_t> slot_times;

void make_37_names(char*) {
    for (int i = 0; i < 37; i++) {
        slot_names.push_back(newfname(0));
        slot_times.push_back(utctime());
    }
}

TEST_F(FileName, ThirtySevenNamesInOneSlotWaitForTheNext) {
    const std::int64_t t0 = 1798761600 + 4 * 1000;   // a slot start in 2027
    platform::set_virtual_clock(true, t0);
    systime_reset();
    slot_names.clear();
    slot_times.clear();
    run(make_37_names);
    ASSERT_EQ(slot_names.size(), 37u);
    for (int i = 0; i < 36; i++) {
        EXPECT_EQ(slot_times[i], t0) << i;
        EXPECT_EQ(slot_names[i][6], name_digit(i)) << i;
    }
    EXPECT_EQ(slot_times[36] / 4, t0 / 4 + 1);        // slept into the next slot
    EXPECT_EQ(slot_names[36][6], '0');
    for (int i = 1; i < 37; i++)
        EXPECT_LT(fname_compare(slot_names[i - 1].c_str(), slot_names[i].c_str()), 0) << i;
}

} // namespace
} // namespace vm
