// Prompt macros: letters from the session, the user and the box; expansion
// copies texts and never interprets them as formats.
#include "kernel/makro.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/helper_hooks.h"
#include "kernel/systime.h"
#include "kernel_fixture.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace vm {
namespace {

// Fixes the clock, the box call and the session data, then compares the texts of single macro
// letters and of whole prompts. m and expand pass a local buffer to chartomakro and expandmakro
// and return a string by value, so nothing points into the buffer afterwards. Letters that need a
// session are asked inside in_session, the others directly from the test. par and helper_hooks are
// global, so the fixture saves them and puts them back.
constexpr std::int64_t T0 = 1767225600 + 13 * 3600 + 5 * 60 + 9;   // 2026-01-01 13:05:09 UTC

class Makro : public test::KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        platform::set_virtual_clock(true, T0);
        systime_reset();
        saved_ = par;
        saved_hooks_ = helper_hooks;
        par.pcisutc = 1;
        std::strcpy(par.boxcall, "DB0ABC");
    }
    void TearDown() override {
        par = saved_;
        helper_hooks = saved_hooks_;
        KernelTest::TearDown();
    }
    // Runs body in a user task whose session is DL1ABC on board TEST.
    static void in_session(std::function<void()> body) {
        // run gets a lambda without captures, so the body waits in a static. The session fields
        // are filled in before it is called, and it may change them, as SessionLetters does with
        // sysop.
        static std::function<void()> current;
        current = std::move(body);
        run([](char*) {
            session_t* s = cursession();
            std::strcpy(s->usercall, "DL1ABC");
            std::strcpy(s->board, "TEST");
            // The two byte counts are added for the letter 'w': 1000 + 234 gives "1234 Bytes".
            s->rxbytes = 1000;
            s->txbytes = 234;
            current();
        }, TF_SESSION);
    }
    static std::string m(char letter) {
        char out[MAKROLEN];
        return chartomakro(letter, out);
    }
    static std::string expand(const char* format) {
        char out[MAKROLEN];
        return expandmakro(format, out);
    }
    params_t saved_;
    helper_hooks_t saved_hooks_;
};

struct letter_case { char letter; const char* text; };
// The last three rows are not macros and come back unchanged with their percent sign; 'd' and 't'
// follow from T0.
const letter_case box_letters[] = {
    {'%', "%"}, {'d', "01.01.2026"}, {'f', "85"}, {'m', "DB0ABC"}, {'r', "\n"},
    {'t', "13:05:09z"}, {'v', "1.07b3"}, {'q', "%q"}, {'Z', "%Z"}, {'0', "%0"},
};

TEST_F(Makro, BoxLetters) {
    for (const auto& c : box_letters) {
        SCOPED_TRACE(c.letter);
        EXPECT_EQ(m(c.letter), c.text);
    }
}

TEST_F(Makro, CheckListRecordCount) {
    // These 389 bytes hold three whole records of 128; the 5 bytes left over do not count as a
    // record.
    std::ofstream("check.vmr", std::ios::binary) << std::string(3 * 128 + 5, 'x');
    EXPECT_EQ(m('k'), "3");
}

TEST_F(Makro, SessionLetters) {
    std::string b, c, j, w, js;
    in_session([&] {
        b = m('b');
        c = m('c');
        j = m('j');
        w = m('w');
        // Changed between two calls in the same session, so the different prompt signs in j and js
        // come from this flag alone.
        cursession()->sysop = 1;
        js = m('j');
    });
    EXPECT_EQ(b, "TEST");
    EXPECT_EQ(c, "DL1ABC");
    EXPECT_EQ(j, ">");
    EXPECT_EQ(js, "#");
    EXPECT_EQ(w, "1234 Bytes");
}

TEST_F(Makro, WithoutSessionLettersAreEmpty) {
    EXPECT_EQ(m('b'), "");
    EXPECT_EQ(m('c'), "");
    EXPECT_EQ(m('j'), ">");
    EXPECT_EQ(m('w'), "0 Bytes");
    EXPECT_EQ(m('l'), "Never");
}

TEST_F(Makro, UserLettersThroughHooks) {
    helper_hooks.lastlogin = [] { return std::int32_t(1705322040); };
    helper_hooks.username = [] { return "Joe"; };
    helper_hooks.helplevel = [] { return 2; };
    helper_hooks.newmsgs = [] { return 17ul; };
    helper_hooks.logintime = [] { return std::int32_t(T0 - 9); };
    // 90061 seconds are 86400 + 3600 + 60 + 1, one day, one hour, one minute and one second; the
    // text "1.01:01" drops the second.
    helper_hooks.starttime = [] { return std::int32_t(T0 - 90061); };
    EXPECT_EQ(m('l'), "15.01.2024 12:34:00z");
    EXPECT_EQ(m('n'), "Joe");
    EXPECT_EQ(m('h'), "2");
    EXPECT_EQ(m('e'), "17");
    EXPECT_EQ(m('i'), "13:05:00z");
    EXPECT_EQ(m('u'), "1.01:01");
}

TEST_F(Makro, ExpansionCopiesAndNeverFormats) {
    std::string prompt;
    in_session([&] { prompt = expand("(%b)-->"); });
    EXPECT_EQ(prompt, "(TEST)-->");
    // A percent sign before a blank, before a digit or at the very end stays as it is; "%0" is no
    // macro, so "8x" follows as plain text.
    EXPECT_EQ(expand("100% %08x %"), "100% %08x %");
    EXPECT_EQ(expand("%%d"), "%d");                 // "%%" is one '%', then a plain 'd'
    helper_hooks.username = [] { return "%s%s%n"; };  // a user's name is text, not a format
    EXPECT_EQ(expand("Hi %n"), "Hi %s%s%n");
}

TEST_F(Makro, ExpansionStopsAt79WithoutCuttingAMacro) {
    std::string longtext(100, 'x');
    // Plain text may be cut at any character, so it fills the 79 completely, unlike the macros
    // below.
    EXPECT_EQ(expand(longtext.c_str()).size(), 79u);
    std::string versions;
    for (int i = 0; i < 20; i++) versions += "%v";
    std::string out = expand(versions.c_str());
    EXPECT_EQ(out.size(), 13u * 6);                  // the 14th would pass 79
    // Offset 72 is 12 * 6, the start of the thirteenth copy, which must be there in full.
    EXPECT_EQ(out.substr(72), "1.07b3");
}

} // namespace
} // namespace vm
