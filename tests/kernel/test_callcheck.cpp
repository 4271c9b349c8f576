// Call sign checks per CALLFORMAT, hierarchical addresses, box call tests.
#include "kernel/callcheck.h"
#include "config/params.h"
#include "kernel_fixture.h"

#include <cstring>
#include <string>

namespace vm {
namespace {

class CallCheck : public test::KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        saved_ = par;
        std::strcpy(par.boxcall, "DB0ABC");
        std::strcpy(par.boxadress, "DB0ABC.#BAY.DEU.EU");
    }
    void TearDown() override {
        par = saved_;
        KernelTest::TearDown();
    }
    params_t saved_;
};

// Expected result for CALLFORMAT 0 (loose), 1 (strict), 2 (either).
struct call_case { const char* call; int loose, strict, either; };
const call_case call_cases[] = {
    {"DB0XYZ", 1, 1, 1},    // LLDLLL
    {"DL1ABC", 1, 1, 1},
    {"G4ABC", 1, 0, 1},     // strict has no pattern with a digit after one letter
    {"1ABC", 0, 0, 0},      // the only digit first
    {"12AB", 0, 0, 0},      // the only two digits first
    {"GO12", 1, 0, 1},      // L 'O' D D
    {"ABC", 0, 0, 0},       // shorter than 4
    {"ABCDEF", 0, 0, 0},    // no digit
    {"DL12AB", 0, 1, 1},    // LLDDLL
    {"DB0AB1", 0, 1, 1},    // strict looks at LLDLL only
    {"SF12", 0, 1, 1},      // "SF" DD
    {"12AB34", 0, 1, 1},    // DDLLDD
    {"123ABC", 0, 0, 0},    // three digits; DDDLLD needs a digit last
    {"DL-ABC", 0, 0, 0},
    {"3DA0XY", 1, 1, 1},    // always valid
    {"DB0ABCD", 0, 0, 0},   // longer than 6
    {"", 0, 0, 0},
};

TEST_F(CallCheck, PerCallformat) {
    for (const auto& c : call_cases) {
        SCOPED_TRACE(c.call);
        const int expected[3] = {c.loose, c.strict, c.either};
        for (int format = 0; format < 3; format++) {
            char text[16];
            std::strcpy(text, c.call);
            EXPECT_EQ(callcheck_format(text, format), expected[format]) << "format " << format;
            par.callformat = format;
            std::strcpy(text, c.call);
            EXPECT_EQ(callcheck(text), expected[format]) << "par format " << format;
        }
    }
}

TEST_F(CallCheck, UpperCasesTheText) {
    char text[] = "dl1abc";
    EXPECT_EQ(callcheck_format(text, 0), 1);
    EXPECT_STREQ(text, "DL1ABC");
}

struct hadr_case { const char* address; int result; };
const hadr_case hadr_cases[] = {
    {"DB0XYZ.#BAY.DEU.EU", 1},
    {"db0xyz.#bay.deu.eu", 1},
    {"DB0ABC-8.#BAY.DEU", 1},   // the box call with an SSID
    {"DL1XYZ-8.#BAY.DEU", 0},   // another call's SSID makes it too long
    {"ABCDEF.DEU", 2},          // valid form, not a call
    {"DB0XYZ", 1},
    {"X", 0},
    {"DB0XYZ.#BAY.DEU.EU.XXXXXXXXXXXXXXXXXXXXX", 0},  // 40 characters
};

TEST_F(CallCheck, Hadrcheck) {
    for (const auto& c : hadr_cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(hadrcheck(c.address), c.result);
    }
}

TEST_F(CallCheck, CallpartAndIsboxcall) {
    EXPECT_STREQ(callpart("DB0ABC.#BAY.DEU"), "DB0ABC");
    EXPECT_STREQ(callpart("VERYLONGCALL.X"), "VERYLONGC");
    EXPECT_STREQ(callpart(""), "");
    EXPECT_EQ(isboxcall(""), 2);
    EXPECT_EQ(isboxcall("DB0ABC.#BAY.DEU.EU"), 1);
    EXPECT_EQ(isboxcall("db0abc"), 1);
    EXPECT_EQ(isboxcall("DB0ABD.#BAY"), 0);
    EXPECT_EQ(isboxcall("DB0ABC-2.#BAY"), 0);
}

} // namespace
} // namespace vm
