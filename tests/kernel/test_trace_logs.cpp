// The text logs besides the system logs: tracefile, the command log with its
// password masker, the password log and the forward log of a partner.
#include "test_trace_support.h"

#include <cstring>

namespace vm::test {
namespace {

using TraceLogs = TraceHome;

TEST_F(TraceLogs, TracefileAppendsTimestampedLines) {
    tracefile("rejlog.vmr", "first");
    tracefile("rejlog.vmr", "second 100%s");
    EXPECT_EQ(slurp("trace/rejlog.vmr"),
              STAMP + " first\r\n" + STAMP + " second 100%s\r\n");
}

TEST_F(TraceLogs, TracefileWithoutDirectoryWritesNothing) {
    std::filesystem::remove_all("trace");
    tracefile("eraselog.vmr", "lost");   // must neither fail nor create anything
    EXPECT_FALSE(exists("trace"));
}

struct cmdlog_case {
    const char* command;
    const char* logged;
};

const cmdlog_case cmdlog_cases[] = {
    {"read 5", "SYSTEM: read 5"},
    {"s dl1abc\x1a", "SYSTEM: s dl1abc\x9f"},
    {"", "SYSTEM: "},
};

TEST_F(TraceLogs, CmdlogLineFormat) {
    for (const auto& c : cmdlog_cases) {
        SCOPED_TRACE(c.command);
        std::filesystem::remove("trace/cmdlog.vmr");
        cmdlog(c.command);
        EXPECT_EQ(slurp("trace/cmdlog.vmr"), STAMP + " " + c.logged + "\r\n");
    }
}

TEST_F(TraceLogs, CmdlogCutsTheCommandAt80) {
    cmdlog(std::string(120, 'c').c_str());
    EXPECT_EQ(slurp("trace/cmdlog.vmr"), STAMP + " SYSTEM: " + std::string(80, 'c') + "\r\n");
}

// Masks everything after "PW " the way the dispatcher does for password commands.
void mask_pw(const char* in, char* out, unsigned outsize) {
    if (!strncasecmp(in, "pw ", 3)) snprintf(out, outsize, "%.3s***", in);
    else snprintf(out, outsize, "%s", in);
}

TEST_F(TraceLogs, CmdlogNeverHoldsAMaskedPassword) {
    set_cmdmask(mask_pw);
    cmdlog("PW geheim123");
    cmdlog("list");
    std::string log = slurp("trace/cmdlog.vmr");
    EXPECT_EQ(log.find("geheim"), std::string::npos);
    EXPECT_EQ(log, STAMP + " SYSTEM: PW ***\r\n" + STAMP + " SYSTEM: list\r\n");
}

// A masker that fills its whole buffer without terminating it.
void mask_runaway(const char*, char* out, unsigned outsize) { memset(out, 'q', outsize); }

TEST_F(TraceLogs, MaskerResultIsBounded) {
    set_cmdmask(mask_runaway);
    char out[16];
    maskcmd("x", out, sizeof out);
    EXPECT_EQ(std::string(out), std::string(15, 'q'));
}

TEST_F(TraceLogs, PwlogLineFormat) {
    pwlog("DL1ABC", "Telnet", "sysop ok");
    pwlog("DB0XYZ", "DB0ABCDEFGH", "priv 100%s");
    EXPECT_EQ(lines("trace/pwlog.vmr"),
              (std::vector<std::string>{STAMP + " DL1ABC via Telnet    sysop ok",
                                        STAMP + " DB0XYZ via DB0ABCDEFGH priv 100%s"}));
}

TEST_F(TraceLogs, WlogAppendsToTheLowerCasePartnerFile) {
    char call[] = "DB0ABC";
    wlog("S DL1ABC\r", call);
    char again[] = "db0abc";
    wlog("> F\r", again);
    EXPECT_EQ(slurp("fwd/wlog/r_db0abc.vmr"), "S DL1ABC\r> F\r");   // exactly as given
    EXPECT_STREQ(call, "DB0ABC");
    EXPECT_STREQ(again, "DB0ABC");   // the call comes back upper-cased
}

TEST_F(TraceLogs, WlogRefusesCallsThatAreNoFileName) {
    for (const char* bad : {"../../x", "a/b", "", "DB0ABCDEFGHIJ", "a b"}) {
        SCOPED_TRACE(bad);
        char call[32];
        snprintf(call, sizeof call, "%s", bad);
        wlog("text", call);
        EXPECT_STREQ(call, bad);
    }
    EXPECT_TRUE(std::filesystem::is_empty("fwd/wlog"));
    EXPECT_FALSE(exists("x"));
}

} // namespace
} // namespace vm::test
