// The login: which kind the called call gives, who is refused, where sysop
// rights come from, the DISABLE gate, the order of what a login shows, the
// password step and the logout of a killed session.
#include "users/test_login_fixture.h"

#include "commands/output.h"
#include "kernel/systime.h"

#include <cstring>
#include <sys/time.h>
#include <string>
#include <vector>

namespace vm::test {
namespace {

// ---- shared state of the session functions (task functions take no captures) ----
struct observed {
    // The -1 defaults lie outside the values the tests expect, so a session that never reached its
    // assignment cannot pass for a refused login, which gives 0.
    int result = -1;
    int fwdmode = -1;
    int sysop = -1;
    int fwdloops = 0;
    // radio_login stores the called call here, silent_login the session's uplink.
    std::string called;
    std::vector<std::string> calls;     // hook calls in order
};
// Global because a task function gets nothing but a char pointer. Tests that run several sessions
// reset it per row where the results must not mix.
observed seen;

// These five are the arguments of the next login. They have to be set before session() starts the
// task that reads them.
const char* g_called = "";
const char* g_partner = nullptr;
const char* g_uplink = "DB0XYZ";
login_origin g_origin = login_origin::link;
const char* g_peerhost = "";

// With g_partner null no call is a partner. The comparison is exact, so the call has to arrive in
// upper case.
int partner_hook(const char* call) { return g_partner && !std::strcmp(call, g_partner); }

void fwdloop_hook() {
    ++seen.fwdloops;
    // Taken inside the loop, so the mode is known to be set before forwarding starts; radio_login
    // stores it once more after userlogin has returned.
    seen.fwdmode = cursession()->fwdmode;
}

void radio_login(char*) {
    // userlogin runs the whole dialogue, prompt included, and returns when the session ends. That
    // is why the tests feed a "QUIT" for logins that may succeed.
    seen.result = userlogin("DL1ABC", g_uplink, g_called, g_origin);
    seen.fwdmode = cursession()->fwdmode;
    seen.called = cursession()->calledcall;
}

// Where the position of each marker must be later than the one before.
void expect_in_order(const std::string& text, std::initializer_list<const char*> markers) {
    // Each search starts behind the end of the marker found before, so two markers cannot match
    // the same text. A failing ASSERT leaves just this helper; the calling test goes on.
    std::size_t at = 0;
    for (const char* m : markers) {
        const std::size_t p = text.find(m, at);
        ASSERT_NE(p, std::string::npos) << "missing or out of order: " << m << "\n" << text;
        at = p + std::strlen(m);
    }
}

// The current news, last changed at t.
void write_news(std::int32_t t) {
    write_file("msg/aktuell.gb", "NEWS-LINE\n");
    // Access and modification time. Writing the file stamps it with the real clock, so the time
    // has to be set afterwards for the comparison with the user's last login to be repeatable.
    const timeval times[2] = {{t, 0}, {t, 0}};
    utimes("msg/aktuell.gb", times);
}

class Login : public LoginTest {
protected:
    // The globals outlive a test, so each one starts again from a radio link without called call,
    // peer host or partner and sets just what differs.
    void SetUp() override {
        LoginTest::SetUp();
        seen = observed{};
        g_called = "";
        g_partner = nullptr;
        g_uplink = "DB0XYZ";
        g_origin = login_origin::link;
        g_peerhost = "";
        login_hooks.isfwdpartner = partner_hook;
        login_hooks.fwdloop = fwdloop_hook;
    }
};

// ---- login kinds --------------------------------------------------------------------------

struct kind_case {
    const char* called;
    const char* partner;   // configured forward partner, or none
    int sfonly;
    // 0 also covers a called call on which the box takes no logins, such as DB0BOX-3.
    int logged;            // userlogin's result
    int fwdmode;
};

// The called call and the partner state decide together. DB0BOX-7 gives mode 2 to a stranger and 1
// to a partner; DB0BOX-8 gives 0 to a user and 1 to a partner. With SFONLY the same partner is
// still refused on DB0BOX-9, so being a partner does not open the user-only call.
const kind_case kind_cases[] = {
    {"", nullptr, 0, 1, 0},                // no called call: the login call
    {"DB0BOX-8", nullptr, 0, 1, 0},
    {"db0box-8", nullptr, 0, 1, 0},        // upper-cased first
    {"DB0BOX-9", nullptr, 0, 1, 0},        // the user-only call
    {"DB0BOX-3", nullptr, 0, 0, 0},        // a call the box does not log in on
    {"DB0BOX-7", nullptr, 0, 1, 2},        // unknown station on the forward call
    {"DB0BOX-7", "DL1ABC", 0, 1, 1},       // partner on the forward call
    {"DB0BOX-8", "DL1ABC", 0, 1, 1},       // partner on the login call: forward loop
    {"DB0BOX-9", "DL1ABC", 1, 0, 0},       // SFONLY closes the user-only call
    {"DB0BOX-8", "DL1ABC", 1, 1, 1},       // SFONLY lets a partner in
};

TEST_F(Login, CalledCallChoosesTheLoginKind) {
    for (const kind_case& c : kind_cases) {
        SCOPED_TRACE(std::string(c.called) + (c.partner ? " partner" : "") + (c.sfonly ? " sfonly" : ""));
        // A refused login leaves its "QUIT" unread. Starting from a fresh script keeps input and
        // output of one row out of the next.
        script_reset();
        seen = observed{};
        g_called = c.called;
        g_partner = c.partner;
        par.sfonly = c.sfonly;
        script_feed(RADIO, "QUIT\r");
        session(radio_login);
        EXPECT_EQ(seen.result, c.logged);
        if (c.logged) {
            EXPECT_EQ(seen.fwdmode, c.fwdmode);
            // Modes 1 and 2 both enter the forward loop exactly once; mode 0 stays with the user
            // prompt and must not enter it.
            EXPECT_EQ(seen.fwdloops, c.fwdmode ? 1 : 0);
        }
    }
}

// ---- refusals -----------------------------------------------------------------------------

std::vector<std::string> mails;
// Stores two entries per mail, the send line and then the text, so a size of 2 in the tests means
// one mail.
void genmail_hook(const char* sendline, const char* text) {
    mails.push_back(sendline);
    mails.push_back(text);
}

TEST_F(Login, StatusTwoRefusesTheLoginWithoutAWord) {
    prepare("DL1ABC", [](user_t& u) { u.status = US_NOLOGIN; });
    script_feed(RADIO, "QUIT\r");
    session(radio_login);
    EXPECT_EQ(seen.result, 0);
    EXPECT_NE(traced().find("DL1ABC - login rejected - status 2"), std::string::npos);
    EXPECT_EQ(radio().find("Velomar"), std::string::npos);
}

// The change to status 2 makes the request a single one: the next attempt meets the silent refusal
// of the test above instead of mailing the sysop again. No input is fed, because the login ends
// before it reads a command.
TEST_F(Login, StatusFourShowsTheTextMailsTheSysopAndBecomesStatusTwo) {
    write_file("msg/cstat4.gb", "Wait for the sysop.\n");
    mails.clear();
    login_hooks.genmail = genmail_hook;
    prepare("DL1ABC", [](user_t& u) { u.status = US_NOCONNECT; });
    session(radio_login);
    EXPECT_EQ(seen.result, 0);
    EXPECT_NE(radio().find("Wait for the sysop."), std::string::npos);
    EXPECT_NE(traced().find("DL1ABC - connect rejected - status 4 - request sent"), std::string::npos);
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0], "SP DL9SYS < DB0BOX NEW_USER: DL1ABC");
    EXPECT_EQ(mails[1], "User: DL1ABC - Status 4.\n");
    user_t u{};
    ASSERT_EQ(stored("DL1ABC", u), 1);
    EXPECT_EQ(u.status, US_NOLOGIN);
}

void console_login(char*) {
    seen.result = userlogin("DL1ABC", "Console", "", login_origin::console);
    seen.sysop = cursession()->sysop;
}

TEST_F(Login, TheConsoleSysopPassesStatusTwo) {
    prepare("DL1ABC", [](user_t& u) { u.status = US_NOLOGIN; });
    script_feed(0, "QUIT\r");
    // Channel 0 together with a window is the console. The same user record is refused over the
    // radio in the status 2 test, so it is the console origin that makes the difference here.
    session(console_login, 0, TF_SESSION | TF_WINDOW);
    EXPECT_EQ(seen.result, 1);
    EXPECT_EQ(seen.sysop, 1);
}

TEST_F(Login, TheConsoleGetsInWhileTheBoxIsDisabled) {
    // Both closing switches are set at once, so the console has to pass the DISABLE and the SFONLY
    // check in one login.
    par.disable = 1;
    par.sfonly = 1;
    script_feed(0, "QUIT\r");
    session(console_login, 0, TF_SESSION | TF_WINDOW);
    EXPECT_EQ(seen.result, 1);
    EXPECT_EQ(script_output(0).find("closed for users"), std::string::npos);
}

// The first session idles at its prompt; the second one with the same call
// comes while it is there.
void idle_session(char*) { userlogin("DL1ABC", "DB0XYZ", ""); }
void second_session(char*) { seen.result = userlogin("DL1ABC", "DB0ABC", ""); }

TEST_F(Login, MaxloginsRefusesASecondSessionOfTheCall) {
    par.maxlogins = 1;
    // Input for the second session in case it gets in against expectation: it then ends by itself,
    // and the wait for its end below cannot hang.
    script_feed(6, "QUIT\r");
    run([](char*) {
        userinit();
        const int first = newprocess(TF_SESSION, RADIO, idle_session, "first");
        // Gives the first session time to log in and reach its prompt. Started earlier, the second
        // one could find no session of the call to count.
        wdelay(2000);
        const int second = newprocess(TF_SESSION, 6, second_session, "second");
        while (tcbof(second)) wdelay(200);
        // The first session gets no "QUIT" and would idle on, so it has to be killed. It does not
        // write seen.result, which therefore belongs to the second session alone.
        killtask(first, 1);
        while (tcbof(first)) wdelay(200);
    });
    EXPECT_EQ(seen.result, 0);
    EXPECT_NE(traced().find("DL1ABC - login rejected - maxlogin"), std::string::npos);
}

// ---- sysop rights by origin ---------------------------------------------------------------

struct origin_case {
    const char* uplink;
    login_origin origin;
    int channel;
    const char* peerhost;
    int sysop;
};

// Rights need four things together: a fitting uplink name, the origin that belongs to it, channel
// 0 and no peer host. Each refused row breaks at least one. "Import" passes as internal on channel
// 0 but fails with origin link or console, and "Console" fails as soon as a radio channel or a
// peer address is present.
const origin_case origin_cases[] = {
    {"Console", login_origin::console, 0, "", 1},
    {"Import", login_origin::internal, 0, "", 1},
    {"Mailsv", login_origin::internal, 0, "", 1},
    {"Pocsag", login_origin::internal, 0, "", 1},
    {"Console", login_origin::link, 0, "", 0},        // a front end naming itself "Console"
    {"Import", login_origin::link, 0, "", 0},
    {"Console", login_origin::console, RADIO, "", 0}, // a radio link is never internal
    {"Console", login_origin::console, 0, "10.0.0.1", 0},
    {"TELNET", login_origin::internal, 0, "", 0},
    {"Import", login_origin::console, 0, "", 0},      // origin and uplink must agree
    {"DB0XYZ", login_origin::link, RADIO, "", 0},
};

void silent_login(char*) {
    session_t* s = cursession();
    // Must be in place before mblogin, which decides about the sysop rights.
    std::snprintf(s->peerhost, sizeof s->peerhost, "%s", g_peerhost);
    mblogin("DL1ABC", LK_SILENT, g_uplink, g_origin);
    // Read before mblogout, while the login is still in force.
    seen.sysop = s->sysop;
    seen.called = s->uplink;
    mblogout(LO_LOGOUT);
}

TEST_F(Login, SysopRightsComeFromTheOriginNotFromTheUplinkText) {
    for (const origin_case& c : origin_cases) {
        SCOPED_TRACE(std::string(c.uplink) + " origin " + std::to_string(int(c.origin)) + " channel " +
                     std::to_string(c.channel) + " peer " + c.peerhost);
        seen = observed{};
        g_uplink = c.uplink;
        g_origin = c.origin;
        g_peerhost = c.peerhost;
        session(silent_login, c.channel);
        EXPECT_EQ(seen.sysop, c.sysop);
        // The uplink text is kept as given even when it earns no rights, so a front end calling
        // itself "Console" still shows up under that name.
        EXPECT_EQ(seen.called, c.uplink);
    }
}

// ---- the DISABLE gate ------------------------------------------------------------------------

struct disable_case {
    int disable, sfonly;
    const char* call;
    const char* uplink;
    login_origin origin;
    const char* typed;      // the line after message 73
    int challenge;          // what the sysop challenge answers, -1 no challenge installed
    int expect;
    // Independent of the result: the sysop call and a passed challenge both get in after the text
    // was shown.
    bool closed_text;       // message 73 shown (on the radio)
    int channel = RADIO;    // 0: a task of the box without link
};

// Rows three and four differ only in the channel: an internal import passes on channel 0 and is
// refused on RADIO, the default. "hello" is refused although the challenge would answer 1, because
// the word asks for none. "sys" and "md5" pass with that same answer, and "PW" fails when the
// answer is 0.
const disable_case disable_cases[] = {
    {0, 0, "DL1ABC", "DB0XYZ", login_origin::link, "", -1, 1, false},
    {1, 0, "DL1ABC", "DB0XYZ", login_origin::link, "", -1, 0, true},
    {1, 0, "DL1ABC", "Import", login_origin::internal, "", -1, 1, false, 0},
    {1, 0, "DL1ABC", "Import", login_origin::internal, "", -1, 0, true},  // an import has no link
    {1, 0, "DL1ABC", "Import", login_origin::link, "", -1, 0, true},   // only an import of the box
    {1, 0, "DL1ABC", "Console", login_origin::console, "", -1, 0, true}, // over the radio: no console
    {1, 0, "DL9SYS", "DB0XYZ", login_origin::link, "", -1, 1, true},   // the sysop call passes
    {1, 0, "DL1ABC", "DB0XYZ", login_origin::link, "sys", 1, 1, true},
    {1, 0, "DL1ABC", "DB0XYZ", login_origin::link, "PW", 0, 0, true},
    {1, 0, "DL1ABC", "DB0XYZ", login_origin::link, "pw", -1, 0, true}, // no challenge: closed
    {1, 0, "DL1ABC", "DB0XYZ", login_origin::link, "md5", 1, 1, true},
    {1, 0, "DL1ABC", "DB0XYZ", login_origin::link, "hello", 1, 0, true},
    {0, 1, "DL1ABC", "DB0XYZ", login_origin::link, "", -1, 0, true},   // SFONLY, no partner
    {0, 1, "DB0ABC", "DB0XYZ", login_origin::link, "", -1, 1, false},  // SFONLY, a partner
};

const disable_case* g_disable = nullptr;
int challenge_hook() {
    // Noting the call as well as answering lets a test tell which challenge ran, not merely that
    // the gate opened.
    seen.calls.push_back("five");
    return g_disable->challenge;
}
int mdchallenge_hook(int type) {
    seen.calls.push_back("md" + std::to_string(type));
    return g_disable->challenge;
}

// Calls the gate directly, so its result is not mixed with the later steps of a login.
void gate(char*) { seen.result = disablecheck(g_disable->call, g_disable->uplink, g_disable->origin); }

TEST_F(Login, DisableCheckLetsInOnlyWhatMayWork) {
    // Set once for the whole table; it matters for the last row alone, the one whose call is
    // DB0ABC.
    g_partner = "DB0ABC";
    for (const disable_case& c : disable_cases) {
        SCOPED_TRACE(std::string(c.call) + " " + c.uplink + " typed " + c.typed);
        script_reset();
        seen = observed{};
        g_disable = &c;
        par.disable = c.disable;
        par.sfonly = c.sfonly;
        // A negative answer means no hook at all, which differs from a challenge that fails with
        // 0.
        login_hooks.sysopchallenge = c.challenge >= 0 ? challenge_hook : nullptr;
        login_hooks.sysopmdchallenge = c.challenge >= 0 ? mdchallenge_hook : nullptr;
        script_feed(RADIO, std::string(c.typed) + "\r");
        session(gate, c.channel);
        EXPECT_EQ(seen.result, c.expect);
        EXPECT_EQ(radio().find("DB0BOX is closed for users") != std::string::npos, c.closed_text);
    }
}

TEST_F(Login, DisableCheckRunsTheChallengeTheLineAsksFor) {
    const disable_case c{1, 0, "DL1ABC", "DB0XYZ", login_origin::link, "", 1, 1, true};
    g_disable = &c;
    login_hooks.sysopchallenge = challenge_hook;
    login_hooks.sysopmdchallenge = mdchallenge_hook;
    par.disable = 1;
    // seen is not reset between the lines, so the four calls add up in order. "MD2" in capitals
    // must work like "md5", and the digit typed arrives as the type number.
    for (const char* line : {"sysop", "pw", "MD2", "md5"}) {
        script_reset();
        script_feed(RADIO, std::string(line) + "\r");
        session(gate);
    }
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"five", "five", "md2", "md5"}));
}

// ---- what a login shows, in its order -----------------------------------------------------------

TEST_F(Login, ShowsGreetingTextsNewsSummaryThenRunsTheLoginCommands) {
    // The times are chosen around one moment: the news is an hour older, the last login a day
    // older, so the news is newer than the login and has to appear.
    write_file("msg/ctext.gb", "CTEXT-LINE\n");
    write_news(1767225600 - 3600);
    prepare("DL1ABC", [](user_t& u) {
        std::strcpy(u.name, "Hans");
        u.helplevel = 1;
        u.lines = 20;
        // One day before 1 January 2026 00:00 UTC is 31 December 00:00 UTC; the greeting shows it
        // as 01:00:00l, one hour ahead.
        u.lastlogin = 1767225600 - 86400;
        std::strcpy(u.mybbs, "DB0FOO.#BAY.DEU.EU");
        // Stored as the user's login command. Its answer, "You are Hans (DL1ABC).", must come
        // before the first prompt, though nobody typed it.
        std::strcpy(u.command, "WHOAMI");
        u.logins = 4;
    });
    script_feed(RADIO, "QUIT\r");
    session(radio_login);
    ASSERT_EQ(seen.result, 1);
    expect_in_order(radio(), {"Velomar V1.07b3 (DOS)", "CTEXT-LINE", "News of", "NEWS-LINE", "Hello Hans.",
                              "Helplevel 1, 20 lines", "Your last login: 31.12.2025 01:00:00l",
                              "You are Hans (DL1ABC).", "(DL1ABC)-->"});
    EXPECT_EQ(radio().find("Please set your home BBS"), std::string::npos);
    user_t u{};
    ASSERT_EQ(stored("DL1ABC", u), 1);
    // 4 logins before this one and 5 after it: the login is counted once and written back to the
    // user file.
    EXPECT_EQ(u.logins, 5u);
    EXPECT_STREQ(u.lastvia, "DB0XYZ");
    EXPECT_GT(u.lastlogin, 1767225600 - 86400);
}

TEST_F(Login, AFirstLoginIsWelcomedAndAskedForTheHomeBbs) {
    // No record is prepared, so the call is unknown to the box. Without an earlier login the news
    // counts as new.
    write_news(1767225600 - 3600);
    script_feed(RADIO, "QUIT\r");
    session(radio_login);
    ASSERT_EQ(seen.result, 1);
    expect_in_order(radio(), {"Velomar V1.07b3 (DOS)", "News of", "Welcome, this is your first login here.",
                              "Please set your home BBS"});
    EXPECT_EQ(radio().find("Hello"), std::string::npos);
}

TEST_F(Login, OldNewsIsNotShownAgain) {
    write_news(1767225600 - 3600);
    prepare("DL1ABC", [](user_t& u) { u.lastlogin = 1767225600 + 3600; });   // after the file
    script_feed(RADIO, "QUIT\r");
    session(radio_login);
    EXPECT_EQ(radio().find("NEWS-LINE"), std::string::npos);
}

// ---- the password step ---------------------------------------------------------------------------

struct pw_case {
    int userpw;
    int pwtype;
    int answer;              // what the challenge answers
    const char* challenge;   // which one must run, "" none
    int logged;
};

// Password types 0, 1 and 2 lead to the five, MD2 and MD5 challenge. Type 3 has no challenge and
// lets the user in, as does USERPW 3; both rows carry the answer 0 to show that it is not asked
// for.
const pw_case pw_cases[] = {
    {1, 0, 1, "five secret", 1},
    {1, 0, 0, "five secret", 0},
    {1, 1, 1, "md2 secret", 1},
    {1, 2, 1, "md5 secret", 1},
    {1, 2, 0, "md5 secret", 0},
    {1, 3, 0, "", 1},        // no challenge for this type
    {3, 0, 0, "", 1},        // USERPW 3: proven later with PW
};

const pw_case* g_pw = nullptr;
// The challenges read their answer line as the real ones do.
void read_answer() {
    // The answer has to be taken from the input here. Left unread, "12345" would reach the prompt
    // as a command.
    char answer[40];
    inputline(answer, 30, 1);
}
int five_hook(const char* pw) {
    read_answer();
    seen.calls.push_back(std::string("five ") + pw);
    return g_pw->answer;
}
// Gets 2 or 5, the number in the algorithm's name, not the user's password type: type 1 arrives as
// 2 and type 2 as 5.
int md_hook(int type, const char* pw) {
    read_answer();
    seen.calls.push_back("md" + std::to_string(type) + " " + pw);
    return g_pw->answer;
}

TEST_F(Login, ThePasswordChallengeOfTheUsersTypeDecides) {
    login_hooks.fivechallenge = five_hook;
    login_hooks.mdchallenge = md_hook;
    for (const pw_case& c : pw_cases) {
        SCOPED_TRACE(std::to_string(c.userpw) + "/" + std::to_string(c.pwtype));
        script_reset();
        seen = observed{};
        g_pw = &c;
        par.userpw = c.userpw;
        // Static so that the lambda without captures can read it. It is assigned on a line of its
        // own because a static initializer would run just for the first row and leave the type at
        // 0.
        static int type;
        type = c.pwtype;
        prepare("DL1ABC", [](user_t& u) {
            std::strcpy(u.password, "secret");
            u.loginpwtype = std::uint8_t(type);
        });
        // The answer, then the line end the login drops after a challenge.
        script_feed(RADIO, std::string(c.challenge[0] ? "12345\r\r" : "") + "QUIT\r");
        session(radio_login);
        EXPECT_EQ(seen.result, c.logged);
        EXPECT_EQ(seen.calls.empty() ? std::string() : seen.calls[0], c.challenge);
        // The greeting must appear exactly when the login succeeds, so a failed password shows
        // nothing of the box.
        EXPECT_EQ(radio().find("Velomar V1.07b3") != std::string::npos, bool(c.logged));
    }
    EXPECT_NE(file("trace/pwlog.vmr").find("DL1ABC via DB0XYZ    userpw failure"), std::string::npos);
}

// The user has a password but no challenge hook is set in this test, so the password cannot be
// proven. The login must then refuse and not skip the step.
TEST_F(Login, AMissingChallengeRefusesAUserWithPassword) {
    prepare("DL1ABC", [](user_t& u) { std::strcpy(u.password, "secret"); });
    script_feed(RADIO, "QUIT\r");
    session(radio_login);
    EXPECT_EQ(seen.result, 0);
}

TEST_F(Login, ThePasswordLineIsReadButNeverShownOrTraced) {
    static const pw_case pass{1, 0, 1, "", 1};
    g_pw = &pass;
    login_hooks.fivechallenge = five_hook;
    prepare("DL1ABC", [](user_t& u) {
        std::strcpy(u.password, "secret");
        u.pwline = 1;
    });
    // Consumed in order: the password line goes to the "Password: " prompt, "12345" to the
    // challenge, the empty line is dropped after it, and "QUIT" is the first command.
    script_feed(RADIO, "MyOwnSecret\r12345\r\rQUIT\r");
    session(radio_login);
    EXPECT_EQ(seen.result, 1);
    expect_in_order(radio(), {"Password: ", "Velomar V1.07b3"});
    // The typed line is searched for in the three places that could repeat it: the radio output,
    // the trace and the command log.
    EXPECT_EQ(radio().find("MyOwnSecret"), std::string::npos);
    EXPECT_EQ(traced().find("MyOwnSecret"), std::string::npos);
    EXPECT_EQ(file("trace/cmdlog.vmr").find("MyOwnSecret"), std::string::npos);
}

// ---- home BBS renewal ----------------------------------------------------------------------------

struct mybbs_call {
    std::string call, mybbs, bid, source, name;
    std::int32_t time;
    int hops;
};
std::vector<mybbs_call> renewals;

void set_mybbs_hook(const char* call, const char* mybbs, std::int32_t time, const char* bid, const char* source,
                    int hops, const char* name) {
    // The values follow the order of the struct's fields, not that of the parameters: the strings
    // first, then time and hops.
    renewals.push_back({call, mybbs, bid, source, name, time, hops});
    // Changes the record through a copy of its own, behind the back of the running login. The
    // login has to load the record again afterwards, or its next save would put the old time back.
    user_t u{};
    loaduser(call, &u, 0);
    u.mybbstime = time;
    saveuser(&u);
}

TEST_F(Login, AHalfYearOldHomeBbsHereIsRenewedWithoutLosingTheLogin) {
    renewals.clear();
    login_hooks.set_mybbs = set_mybbs_hook;
    login_hooks.newbid = [] { return "NEWBID1"; };
    prepare("DL1ABC", [](user_t& u) {
        // Written in small letters on purpose: the box must recognise its own call DB0BOX
        // regardless of case and hand the address on unchanged.
        std::strcpy(u.mybbs, "db0box.#BAY.DEU.EU");
        // 200 days, more than half a year. The test below uses 100 days, which is too recent to
        // renew.
        u.mybbstime = 1767225600 - 200 * 86400;
        u.logins = 9;
    });
    script_feed(RADIO, "QUIT\r");
    session(radio_login);
    ASSERT_EQ(renewals.size(), 1u);
    EXPECT_EQ(renewals[0].call, "DL1ABC");
    EXPECT_EQ(renewals[0].mybbs, "db0box.#BAY.DEU.EU");
    EXPECT_EQ(renewals[0].bid, "NEWBID1");
    EXPECT_EQ(renewals[0].source, "DL1ABC");
    EXPECT_EQ(renewals[0].hops, 0);
    EXPECT_EQ(renewals[0].name, "");
    user_t u{};
    ASSERT_EQ(stored("DL1ABC", u), 1);
    EXPECT_EQ(u.logins, 10u);   // the reload after the renewal keeps this login
    EXPECT_EQ(u.mybbstime, renewals[0].time);
}

TEST_F(Login, ARecentOrForeignHomeBbsIsLeftAlone) {
    renewals.clear();
    login_hooks.set_mybbs = set_mybbs_hook;
    prepare("DL1ABC", [](user_t& u) {
        std::strcpy(u.mybbs, "DB0BOX.#BAY.DEU.EU");
        u.mybbstime = 1767225600 - 100 * 86400;
    });
    prepare("DL2ABC", [](user_t& u) {
        std::strcpy(u.mybbs, "DB0FOO.#BAY.DEU.EU");
        // 400 days would be old enough, but the home BBS is another box, and that alone must
        // prevent the renewal.
        u.mybbstime = 1767225600 - 400 * 86400;
    });
    script_feed(RADIO, "QUIT\r");
    session(radio_login);
    script_reset();
    script_feed(RADIO, "QUIT\r");
    session([](char*) { userlogin("DL2ABC", "DB0XYZ", ""); });
    EXPECT_TRUE(renewals.empty());
}

// ---- away notice ------------------------------------------------------------------------------------

TEST_F(Login, AnExpiredAwayNoticeIsClearedSilently) {
    prepare("DL1ABC", [](user_t& u) {
        u.away = 1;
        // Ended one minute before the reference time, so the login clears both fields without
        // asking.
        u.awayend = 1767225600 - 60;
    });
    script_feed(RADIO, "QUIT\r");
    session(radio_login);
    EXPECT_EQ(radio().find("away notice"), std::string::npos);
    user_t u{};
    stored("DL1ABC", u);
    EXPECT_EQ(u.away, 0);
    EXPECT_EQ(u.awayend, 0);
}

TEST_F(Login, AnOpenAwayNoticeIsOfferedToBeSwitchedOff) {
    for (const char* answer : {"yes", "n"}) {
        SCOPED_TRACE(answer);
        script_reset();
        // Needed in both rounds: the "yes" of the first one clears the flag in the stored record,
        // and the second would otherwise find no notice to ask about.
        prepare("DL1ABC", [](user_t& u) { u.away = 1; });
        script_feed(RADIO, std::string(answer) + "\rQUIT\r");
        session(radio_login);
        EXPECT_NE(radio().find("Your away notice is still on"), std::string::npos);
        EXPECT_EQ(radio().find("Unknown command"), std::string::npos);   // the answer is no command
        user_t u{};
        stored("DL1ABC", u);
        EXPECT_EQ(u.away, answer[0] == 'y' ? 0 : 1);
    }
}

// ---- new-user questions --------------------------------------------------------------------------------

void alter_hook_record(const char* keyword, const char* args, const char* call, int sysop) {
    // Gives entries like "NAME=Hans@DL1ABC". The " sysop" ending shows whether the session held
    // sysop rights at the moment of the call.
    seen.calls.push_back(std::string(keyword) + "=" + args + "@" + call + (sysop ? " sysop" : ""));
}
int alter_hook(const char* keyword, const char* args, const char* call) {
    alter_hook_record(keyword, args, call, cursession()->sysop);
    return 1;
}

TEST_F(Login, AsksNewUsersForTheirDataAndStoresTheAnswersThroughAlter) {
    par.asklogin = 1;
    login_hooks.mbalter = alter_hook;
    write_file("msg/cein.gb", "Please tell us about you.\n");
    // One line for each of the four questions. The empty line answers QTH and changes nothing, so
    // four questions lead to three alter calls.
    script_feed(RADIO, "Hans\r\r80331\rDB0FOO\rQUIT\r");
    session(radio_login);
    expect_in_order(radio(), {"Please tell us about you.", "Name     : ", "QTH      : ", "ZIP-Code : ", "HomeBBS  : "});
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"NAME=Hans@DL1ABC", "ZIP=80331@DL1ABC", "FORWARD=DB0FOO@DL1ABC"}));
}

TEST_F(Login, TheQuotaQuestionSwitchesToHelplevelOneAndTellsTheSysop) {
    par.userquota = 1;
    par.asklogin = 1;
    mails.clear();
    login_hooks.genmail = genmail_hook;
    login_hooks.mbalter = alter_hook;
    prepare("DL1ABC", [](user_t& u) {
        // With name and home BBS already known, the "yes" below goes to the quota question and not
        // to one of the new-user questions.
        std::strcpy(u.name, "Hans");
        std::strcpy(u.mybbs, "DB0FOO.#BAY.DEU.EU");
        u.helplevel = 2;
    });
    script_feed(RADIO, "yes\rQUIT\r");
    session(radio_login);
    EXPECT_NE(radio().find("userquota"), std::string::npos);
    // The user comes in over the radio without sysop rights, yet the change runs with them: the
    // login raises them for this one call.
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"HELPLEVEL=1@DL1ABC sysop"}));
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0], "SP DL9SYS < DB0BOX NO_QUOTA: DL1ABC(Hans)");
    EXPECT_EQ(mails[1], "User : DL1ABC Name: Hans Home-bbs: DB0FOO.#BAY.DEU.EU\n No userquota.\n");
    EXPECT_EQ(radio().find("Unknown command"), std::string::npos);
}

// ---- logout ------------------------------------------------------------------------------------------------

TEST_F(Login, LogoutStoresTheCountersAndAKilledSessionIsLoggedOut) {
    run([](char*) {
        userinit();
        const int tid = newprocess(TF_SESSION, RADIO, idle_session, "user");
        wdelay(2000);
        script_feed(RADIO, "WHOAMI\r");
        // Lets the command run and its answer go out before the kill, so that there is traffic to
        // count.
        wdelay(2000);
        killtask(tid, 1);
        while (tcbof(tid)) wdelay(200);
    });
    EXPECT_NE(traced().find("DL1ABC (disc)"), std::string::npos);
    user_t u{};
    ASSERT_EQ(stored("DL1ABC", u), 1);
    // "WHOAMI" and its carriage return are 7 bytes. A value above 7 shows that the answer was
    // counted too and that the counter was stored although the session was killed.
    EXPECT_GT(u.quotaused, 7u);   // "WHOAMI" and its answer
    char path[40];
    logbookname(1767225600, path, sizeof path);
    EXPECT_NE(file(path).find("DL1ABC "), std::string::npos);
}

TEST_F(Login, ARefusedLoginLeavesNoLogbookLine) {
    prepare("DL1ABC", [](user_t& u) { u.status = US_NOLOGIN; });
    script_feed(RADIO, "QUIT\r");
    session(radio_login);
    char path[40];
    // The logbook's name comes from the time, so this asks for the file of the test's day. Nothing
    // else has logged in, hence the file must not exist at all.
    logbookname(1767225600, path, sizeof path);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// ---- console login prompt ----------------------------------------------------------------------------------

struct console_case {
    const char* typed;
    int result;
    const char* call;
    int incorrect;          // "Login incorrect." lines
};

// An entry may carry a leading star or small letters; the buffer still gets the plain call in
// capitals. Empty entries use up a try without a message, while an invalid one such as "xyz" costs
// a try and prints "Login incorrect.". One mistake followed by a valid call still succeeds.
const console_case console_cases[] = {
    {"dl1abc\r", 1, "DL1ABC", 0},
    {"*dl1abc\r", 1, "DL1ABC", 0},
    {".\r", 1, "DL9SYS", 0},                   // the sysop's own shortcut
    {"xyz\rdl1abc\r", 1, "DL1ABC", 1},
    {"\r\r\r", 0, "", 0},                      // three empty entries
    {"xyz\r1\rabc\r", 0, "", 3},
};

char g_buffer[LOGINBUF];
void prompt_task(char*) { seen.result = getlogin(g_buffer); }

TEST_F(Login, ConsoleLoginTakesACallInThreeTries) {
    for (const console_case& c : console_cases) {
        SCOPED_TRACE(c.typed);
        script_reset();
        // Cleared per row, so the call left by an earlier row cannot satisfy the comparison.
        std::memset(g_buffer, 0, sizeof g_buffer);
        script_feed(0, c.typed);
        session(prompt_task, 0, TF_SESSION | TF_WINDOW);
        EXPECT_EQ(seen.result, c.result);
        // The buffer is compared just after a success; what it holds after three failed tries is
        // left open.
        if (c.result) { EXPECT_STREQ(g_buffer, c.call); }
        const std::string out = script_output(0);
        EXPECT_NE(out.find("Velomar-Mailbox V1.07b3 (DOS)\n"), std::string::npos);
        EXPECT_NE(out.find("DB0BOX login: "), std::string::npos);
        EXPECT_EQ(count_of(out, "Login incorrect."), c.incorrect);
        // "Sorry." closes a failed prompt and must be absent after a success, even when a wrong
        // entry came first.
        EXPECT_EQ(out.find("Sorry.") != std::string::npos, c.result == 0);
    }
}

TEST_F(Login, ConsoleLoginShowsTheIssueFileFirst) {
    write_file("issue.vmr", "Welcome to the test box\n");
    script_feed(0, "dl1abc\r");
    session(prompt_task, 0, TF_SESSION | TF_WINDOW);
    expect_in_order(script_output(0), {"Welcome to the test box", "Velomar-Mailbox", "login: "});
}

} // namespace
} // namespace vm::test
