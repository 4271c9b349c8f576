// Routing lines: the box's own line and reading the lines of other boxes.
#include "kernel/rline.h"
#include "config/params.h"
#include "kernel/helper_hooks.h"
#include "kernel/systime.h"
#include "kernel_fixture.h"

#include <cstring>
#include <string>

namespace vm {
namespace {

// The sum is 1767272709. The 9 odd seconds are there to show that a routing line only keeps the
// minute.
constexpr std::int64_t T0 = 1767225600 + 13 * 3600 + 5 * 60 + 9;   // 2026-01-01 13:05:09 UTC

class RLine : public test::KernelTest {
protected:
    // The clock is fixed before systime_reset so that the system time starts from T0. The globals
    // are copied before the test values overwrite them.
    void SetUp() override {
        KernelTest::SetUp();
        platform::set_virtual_clock(true, T0);
        systime_reset();
        saved_ = par;
        saved_hooks_ = helper_hooks;
        std::strcpy(par.boxadress, "DB0ABC.#BAY.DEU.EU");
        std::strcpy(par.boxcall, "DB0ABC");
        std::strcpy(par.boxheader, "Velomar");
    }
    // Puts the globals back while the base fixture is still up, so neither the box names nor a
    // hook set by one test reaches the next.
    void TearDown() override {
        par = saved_;
        helper_hooks = saved_hooks_;
        KernelTest::TearDown();
    }
    params_t saved_;
    helper_hooks_t saved_hooks_;
};

// The argument 1 gives the form with the box header and version. The lifetime field appears only
// once its hook is set, padded to three digits: 30 becomes LT:030.
TEST_F(RLine, HeaderLineOfMessageEnteredHere) {
    EXPECT_STREQ(rheader(1), "R:260101/1305z @:DB0ABC.#BAY.DEU.EU [Velomar] VLMR1.07b3");
    helper_hooks.msg_lifetime = [] { return 30; };
    EXPECT_STREQ(rheader(1), "R:260101/1305z @:DB0ABC.#BAY.DEU.EU [Velomar] VLMR1.07b3 LT:030");
}

TEST_F(RLine, LongBoxHeaderIsCutAndTheCutKept) {
    // These are 39 characters, of which 24 fit. rheader shortens par.boxheader itself, not just
    // its output, so later lines use the cut text too.
    std::strcpy(par.boxheader, "A very long box header text of forty ch");
    std::string line = rheader(1);
    // "R:260101/1305z @:DB0ABC.#BAY.DEU.EU" is 35 characters: 24 remain.
    EXPECT_STREQ(par.boxheader, "A very long box header t");
    EXPECT_EQ(line, "R:260101/1305z @:DB0ABC.#BAY.DEU.EU [A very long box header t] VLMR1.07b3");
}

// With argument 0 the header and version are left out and the message's BID follows the address
// after "$:".
TEST_F(RLine, ForwardedLineCarriesTheBid) {
    helper_hooks.msg_bid = [] { return "123ABCDB0ABC"; };
    EXPECT_STREQ(rheader(0), "R:260101/1305z @:DB0ABC.#BAY.DEU.EU $:123ABCDB0ABC");
}

struct addr_case { const char* line; const char* addr; };
const addr_case addr_cases[] = {
    {"R:240115/1234z @:DB0ABC.#BAY.DEU.EU [Velomar] VLMR1.07b3", "DB0ABC.#BAY.DEU.EU"},
    {"R:240115/1234 @DL1XYZ.#NRW.DEU.EU", "DL1XYZ.#NRW.DEU.EU"},
    {"R:240115/1234z &:OE1XAB.AUT.EU", "OE1XAB.AUT.EU"},
    {"R:240115/1234z @:ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLM"},
    {"From: DL1ABC @ DB0ABC", nullptr},
    {"R:240115/1234z", nullptr},
};

// The address may follow "@:", a bare "@" or "&:". The 42-letter address comes back cut to 39
// characters. A line that does not begin with "R:" gives null even if it holds an "@", and so does
// a routing line without an address.
TEST_F(RLine, AddressOfRoutingLine) {
    for (const auto& c : addr_cases) {
        SCOPED_TRACE(c.line);
        const char* a = rline_addr(c.line);
        if (c.addr) {
            ASSERT_NE(a, nullptr);
            EXPECT_STREQ(a, c.addr);
        } else {
            EXPECT_EQ(a, nullptr);
        }
    }
}

// A time of 0 stands for a line that could not be read.
struct time_case { const char* line; std::int32_t time; };
const time_case time_cases[] = {
    {"R:240115/1234z @:DB0ABC", 1705322040},
    {"R:240115/1234 @:DB0ABC", 1705322040},     // without the 'z'
    {"R:991231/2359z @:X", 946684740},          // 70..99 are 19xx
    {"R:260101/1305z @:X", 1767272700},
    {"R:241315/1234z @:X", 0},                  // month 13
    {"R:240100/1234z @:X", 0},                  // day 0
    {"R:2A0115/1234z @:X", 0},
    {"R:2401151234z @:X", 0},                   // no '/' at 8
    {"R:240115/12345@:X", 0},                   // no blank at 13 or 14
    {"R:", 0},
};

// The digits are read as UTC. 240115/1234 is midnight of 2024-01-15, 1705276800, plus 12 * 3600 +
// 34 * 60 = 45240 seconds, which makes 1705322040.
TEST_F(RLine, TimeOfRoutingLine) {
    for (const auto& c : time_cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(rline_time(c.line), c.time);
    }
    EXPECT_EQ(rline_time(rheader(1)), T0 - 9);   // our own line reads back to the minute
}

} // namespace
} // namespace vm
