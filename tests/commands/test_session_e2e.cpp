// A whole session as a radio user has it: connect to the login call, the
// greeting, commands at the prompt, QUIT, and the line in the logbook.
#include "users/test_login_fixture.h"

#include "commands/output.h"
#include "platform/clock.h"

#include <string>

namespace vm::test {
namespace {

// What the link layer's user task does with a new connection.
void radio_user(char*) { userlogin("DL1ABC", "DB0XYZ", "DB0BOX-8"); }

class Session : public LoginTest {};

std::size_t after(const std::string& text, const std::string& what, std::size_t from) {
    const std::size_t p = text.find(what, from);
    return p == std::string::npos ? p : p + what.size();
}

// The user types each line when the prompt has come.
void typing_user(char*) {
    userinit();
    const int tid = newprocess(TF_SESSION, RADIO, radio_user, "DL1ABC");
    int prompts = 0;
    for (const char* line : {"TIME\r", "WHOAMI\r", "QUIT\r"}) {
        while (tcbof(tid) && count_of(script_output(RADIO), "-->") == prompts) wdelay(100);
        ++prompts;
        script_feed(RADIO, line);
    }
    while (tcbof(tid)) wdelay(100);
}

TEST_F(Session, ARadioUserLogsInWorksAndQuitsIntoTheLogbook) {
    run(typing_user);

    const std::string raw = script_output(RADIO);
    EXPECT_EQ(raw.find('\n'), std::string::npos);          // radio lines end with CR
    const std::string out = as_lines(raw);
    std::size_t at = 0;
    for (const char* step : {"Velomar V1.07b3 (DOS)", "Welcome, this is your first login here.",
                             "(DL1ABC)-->", "2026-Jan-01 01:0", "(DL1ABC)-->", "You are (DL1ABC).",
                             "(DL1ABC)-->"}) {
        at = after(out, step, at);
        ASSERT_NE(at, std::string::npos) << "missing: " << step << "\n" << out;
    }

    char path[40];
    logbookname(1767225600, path, sizeof path);
    const std::string book = file(path);
    ASSERT_EQ(book.rfind(LOGBOOK_HEADER, 0), 0u) << book;
    std::string line = book.substr(std::string(LOGBOOK_HEADER).size());
    ASSERT_EQ(line.back(), '\n');
    line.pop_back();
    logentry e{};
    ASSERT_EQ(parse_logline(line.c_str(), e), 0) << line;
    EXPECT_STREQ(e.call, "DL1ABC");
    EXPECT_EQ(e.flag, 'Q');
    EXPECT_EQ(e.rx, 17u);                    // "TIME", "WHOAMI", "QUIT", each with its CR
    EXPECT_EQ(e.tx, raw.size());             // every character the user got
    EXPECT_EQ(e.txf, 0u);
    EXPECT_EQ(e.rxf, 0u);
    EXPECT_EQ(std::string(e.origin), "  via DB0XYZ");
    EXPECT_EQ(line.substr(0, 22), "DL1ABC 01.01.26 01:00-");

    user_t u{};
    ASSERT_EQ(stored("DL1ABC", u), 1);
    EXPECT_EQ(u.logins, 1u);
    EXPECT_STREQ(u.lastvia, "DB0XYZ");
    EXPECT_NE(u.quittime, 0);
}

TEST_F(Session, TheSecondLoginKnowsTheFirst) {
    script_feed(RADIO, "QUIT\r");
    session(radio_user);
    platform::advance_ms(60000);
    script_reset();
    script_feed(RADIO, "BYE\r");
    session(radio_user);
    const std::string out = radio();
    EXPECT_NE(out.find("Your last login: 01.01.2026 01:00"), std::string::npos) << out;
    EXPECT_EQ(out.find("first login"), std::string::npos);
    char path[40];
    logbookname(1767225600, path, sizeof path);
    const std::string book = file(path);
    EXPECT_EQ(count_of(book, "DL1ABC 01.01.26"), 2);
    logentry e{};
    ASSERT_EQ(parse_logline(book.substr(book.rfind("DL1ABC")).c_str(), e), 0);
    EXPECT_EQ(e.flag, ' ');                  // BYE stores no QUIT time
}

} // namespace
} // namespace vm::test
