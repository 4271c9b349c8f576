// BIDs made by the box: their form from the date and the box call, across
// the change from 2025 to 2026, the day's counter and BIDOFFSET.
#include "store/bid.h"

#include "config/params.h"
#include "kernel/fname.h"
#include "kernel/kernel_fixture.h"
#include "kernel/systime.h"
#include "platform/clock.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace vm {
namespace {

// Checks newbid against a virtual clock: a test sets a date with at(), makes BIDs and compares the
// whole text. That text is one base-36 digit each for day, month and year, the box call filled to
// six characters, and a counter of three base-36 digits. The fixture starts with empty BID files
// and a forgotten day, because the counter is kept in the header of the data file while a restart
// loses the day it belongs to.
class NewBid : public test::KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        par = params_t{};
        std::strcpy(par.boxcall, "DB0ABC");
        fresh();
    }
    void TearDown() override
    {
        par = params_t{};
        systime_reset();
        KernelTest::TearDown();
    }
    // New files, and a box that has just started.
    static void fresh()
    {
        std::filesystem::remove("bids2.vmr");
        std::filesystem::remove("bidh2.vmr");
        bidinit(1);
        bid_resetday();
    }
    static void at(int y, int mo, int d, int h, int mi)
    {
        platform::set_virtual_clock(true, utcseconds(y, mo, d, h, mi, 0));
        systime_reset();
    }
    static void next_day() { platform::advance_ms(86400u * 1000u); }
    static std::string make()
    {
        const char* b = newbid();
        return b ? b : "(null)";
    }
    static unsigned stored_counter()
    {
        // Reads the header record from disk, so the tests see what a restarted box would find.
        std::string h = test::file("bids2.vmr").substr(0, BIDRECSIZE);
        std::uint8_t raw[BIDRECSIZE];
        std::memcpy(raw, h.data(), BIDRECSIZE);
        return bid_counter(raw);
    }
};

bool letters_and_digits(const std::string& bid)
{
    for (char c : bid)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_')) return false;
    return true;
}

struct form_case {
    int y, mo, d;
    const char* call;
    const char* bid;
};

TEST_F(NewBid, FormFromDateAndCall)
{
    // The year digit is (year - 1990) mod 36: 2034 gives 44, which wraps to 8. In the same digits
    // day 31 is V and month 12 is C.
    const form_case cases[] = {
        {2025, 12, 31, "DB0ABC", "VCZDB0ABC001"},  // year digit 35: 'Z'
        {2026, 1, 1, "DB0ABC", "110DB0ABC001"},    // 36 wraps to '0'
        {2026, 2, 10, "DB0ABC", "A20DB0ABC001"},
        {2034, 7, 15, "DB0ABC", "F78DB0ABC001"},
        {2026, 10, 9, "DL1X", "9A0DL1X__001"},
        {2026, 11, 30, "db0xyz", "UB0DB0XYZ001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bid);
        at(c.y, c.mo, c.d, 12, 0);
        std::strcpy(par.boxcall, c.call);
        fresh();
        const std::string b = make();
        EXPECT_EQ(b, c.bid);
        EXPECT_EQ(b.size(), 12u);
        EXPECT_TRUE(letters_and_digits(b));
    }
}

TEST_F(NewBid, YearChangeStartsTheNewDaysCounter)
{
    at(2025, 12, 31, 23, 59);
    EXPECT_EQ(make(), "VCZDB0ABC001");
    EXPECT_EQ(make(), "VCZDB0ABC002");
    // Two minutes lead from 23:59 to 00:01 on 1 January, so the whole date part changes between
    // two calls and the counter restarts at 1.
    platform::advance_ms(2u * 60u * 1000u);
    EXPECT_EQ(make(), "110DB0ABC001");
}

struct offset_case {
    int offset;
    const char* first;
};

TEST_F(NewBid, NewDayStartsAtBidoffsetSteps)
{
    // Each step of the offset adds 8 * 36 * 36 = 10368 to the start, so only the first counter
    // digit differs: 0, 8, G (16), O (24).
    const offset_case cases[] = {
        {0, "B10DB0ABC001"},
        {1, "B10DB0ABC801"},     // counter 10 369
        {2, "B10DB0ABCG01"},     // 20 737
        {3, "B10DB0ABCO01"},     // 31 105
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        at(2026, 1, 10, 12, 0);
        fresh();
        par.bidoffset = c.offset;
        EXPECT_EQ(make(), "A10DB0ABC001");    // first call: only notes the day
        next_day();
        EXPECT_EQ(make(), c.first);
    }
    EXPECT_EQ(stored_counter(), 31105u);
}

TEST_F(NewBid, CounterIsKeptInTheHeaderAcrossARestart)
{
    at(2026, 3, 5, 8, 0);
    EXPECT_EQ(make(), "530DB0ABC001");
    EXPECT_EQ(make(), "530DB0ABC002");
    EXPECT_EQ(stored_counter(), 2u);
    // Forgets the day but leaves the file alone, so the count goes on from the stored 2.
    bid_resetday();                         // the box starts again
    EXPECT_EQ(make(), "530DB0ABC003");
    bid_resetday();
    next_day();                             // a restart on a new day only notes it
    EXPECT_EQ(make(), "630DB0ABC004");
    EXPECT_EQ(make(), "630DB0ABC005");
}

TEST_F(NewBid, KnownBidsAreSkipped)
{
    at(2026, 3, 5, 8, 0);
    ASSERT_EQ(bidrein("530DB0ABC002", "B/X"), 1);
    // Given in lower case, yet it still blocks 003. The counter steps over both known BIDs, and
    // the header keeps 4, the number really used.
    ASSERT_EQ(bidrein("530db0abc003", "B/X"), 1);
    EXPECT_EQ(make(), "530DB0ABC001");
    EXPECT_EQ(make(), "530DB0ABC004");
    EXPECT_EQ(stored_counter(), 4u);
}

TEST_F(NewBid, CounterWrapsWithinThreeDigits)
{
    at(2026, 3, 5, 8, 0);
    {
        // The inner block closes the stream before newbid reads the header. Opening for reading
        // and writing keeps the rest of the file.
        std::fstream f("bids2.vmr", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(28);
        // Low byte first: 46654 is 0xB63E, one below 46655, the highest value of three digits
        // (ZZZ).
        f.put(char(46654 & 0xFF));
        f.put(char(46654 >> 8));
    }
    EXPECT_EQ(make(), "530DB0ABCZZZ");
    EXPECT_EQ(make(), "530DB0ABC000");
    EXPECT_EQ(make(), "530DB0ABC001");
}

} // namespace
} // namespace vm
