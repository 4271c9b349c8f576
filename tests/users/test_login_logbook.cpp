// The logbook: its header and line format, the flag letter, when a line is
// written, and the LOG command's listing and summary over the daily files.
#include "users/test_login_fixture.h"

#include "commands/output.h"
#include "kernel/systime.h"

#include <cstring>
#include <string>

namespace vm::test {
namespace {

// The tests fill a session with known values inside a session task and compare what the logbook
// functions write with literal text; only the parser test works on strings alone. Task functions
// cannot capture, so a case goes in through file-level variables such as g_line, g_write and
// g_args, and results come back through g_text, the daily log file or the scripted radio output.
// session() waits until its task has ended, so a test may read them right after it. The LOG tests
// lay down daily files by hand and then run the command over them.
constexpr std::int32_t NOW = 1767225600;   // 2026-01-01 00:00 UTC, 01:00 local

// ---- the line -----------------------------------------------------------------------------

struct line_case {
    const char* uplink;
    const char* peerhost;
    int callformat;
    int fwdmode;
    int sysop;
    std::int32_t quitago;    // seconds since QUIT, -1 never
    const char* expect;      // the line, without its end
};

// The rows also fix which letter wins. A QUIT 5 seconds ago gives Q and one 8 seconds ago gives
// none, while the sysop and forward rows with a QUIT 2 seconds ago still show S and F. The origin
// is left out for forwarding over TELNET and for NNTP, and callformat 1 puts the peer host in
// place of the via text.
const line_case line_cases[] = {
    {"DB0XYZ", "", 0, 0, 0, -1, "DL1ABC 31.12.25 23:50-01:00l    1234      56 10.01     2   1  via DB0XYZ"},
    {"DB0XYZ", "", 0, 0, 0, 5, "DL1ABC 31.12.25 23:50-01:00l    1234      56 10.01 Q   2   1  via DB0XYZ"},
    {"DB0XYZ", "", 0, 0, 0, 8, "DL1ABC 31.12.25 23:50-01:00l    1234      56 10.01     2   1  via DB0XYZ"},
    {"Console", "", 0, 0, 1, 2, "DL1ABC 31.12.25 23:50-01:00l    1234      56 10.01 S   2   1  via Console"},
    {"DB0XYZ", "", 0, 1, 0, 2, "DL1ABC 31.12.25 23:50-01:00l    1234      56 10.01 F   2   1  via DB0XYZ"},
    {"DB0XYZ", "", 0, 2, 0, -1, "DL1ABC 31.12.25 23:50-01:00l    1234      56 10.01 U   2   1  via DB0XYZ"},
    {"TELNET", "10.1.2.3", 0, 0, 0, -1, "DL1ABC 31.12.25 23:50-01:00l    1234      56 10.01 T   2   1  via TELNET"},
    {"TELNET", "10.1.2.3", 1, 0, 0, -1, "DL1ABC 31.12.25 23:50-01:00l    1234      56 10.01 T   2   1  10.1.2.3"},
    {"TELNET", "10.1.2.3", 0, 1, 0, -1, "DL1ABC 31.12.25 23:50-01:00l    1234      56 10.01 F   2   1"},
    {"SMTP", "10.1.2.3", 0, 0, 1, -1, "DL1ABC 31.12.25 23:50-01:00l    1234      56 10.01 E   2   1  via SMTP"},
    {"POP3", "10.1.2.3", 0, 0, 1, -1, "DL1ABC 31.12.25 23:50-01:00l    1234      56 10.01 P   2   1  via POP3"},
    {"NNTP", "10.1.2.3", 0, 0, 1, -1, "DL1ABC 31.12.25 23:50-01:00l    1234      56 10.01 S   2   1"},
    {"HTTP", "10.1.2.3", 0, 0, 0, -1, "DL1ABC 31.12.25 23:50-01:00l    1234      56 10.01 H   2   1  via HTTP"},
};

// Must point to a case that outlives the session task, because the task reads it through this
// pointer.
const line_case* g_line = nullptr;
std::string g_text;

// Must run inside the session task, since it also writes to the control block of the running task.
// It sets the global par.callformat as well, so each call overrides what the case before it left
// there.
void fill_session(session_t* s, const line_case& c) {
    std::strcpy(s->usercall, "DL1ABC");
    std::snprintf(s->uplink, sizeof s->uplink, "%s", c.uplink);
    std::snprintf(s->peerhost, sizeof s->peerhost, "%s", c.peerhost);
    // One hour and ten minutes before NOW is 22:50 UTC, shown as 23:50 local time on 31.12.25. The
    // session thus starts on the day before the one it ends on, and the line carries the date of
    // the start.
    s->logintime = NOW - 600 - 3600;
    s->txbytes = 1234;
    s->rxbytes = 56;
    s->txmsgs = 2;
    s->rxmsgs = 1;
    s->fwdmode = std::int16_t(c.fwdmode);
    s->sysop = std::uint8_t(c.sysop);
    // A quittime of 0 stands for a user who never gave QUIT. Other values count back from the
    // current clock, not from NOW.
    s->user.quittime = c.quitago < 0 ? 0 : utctime() - c.quitago;
    par.callformat = c.callformat;
    // The expected text works out at 0.055 s a tick: 182 × 0.055 = 10.01.
    curtcb()->cputicks = 182;   // 10.01 s
}

void make_line(char*) {
    fill_session(cursession(), *g_line);
    char line[160];
    logline(line, sizeof line);
    g_text = line;
}

class Logbook : public LoginTest {};

TEST_F(Logbook, LinesHaveTheColumnsOfTheHeader) {
    for (const line_case& c : line_cases) {
        SCOPED_TRACE(std::string(c.uplink) + " " + c.peerhost);
        g_line = &c;
        // Set again for every case, so that time spent in earlier sessions cannot move the 01:00
        // in the expected line.
        platform::set_virtual_clock(true, NOW);
        systime_reset();
        session(make_line, 0);
        EXPECT_EQ(g_text, std::string(c.expect) + "\n");
    }
    const std::string header = LOGBOOK_HEADER;
    // Numbers are right-aligned under their titles, so the ends are compared: 1234 fills columns
    // 32 to 35, and both sides come to 36.
    EXPECT_EQ(header.find("TxBytes") + 7, std::string(line_cases[0].expect).find("1234") + 4);
    // The flag is at index 51: 28 characters up to the l, two byte counts of 8, 6 for the
    // processor time and one blank. Adding 1 skips the blank in front of the F.
    EXPECT_EQ(header.find(" F ") + 1, 51u);
    EXPECT_EQ(std::string(line_cases[1].expect)[51], 'Q');
    EXPECT_EQ(header.find("via"), std::string(line_cases[0].expect).find("via"));
}

TEST_F(Logbook, ImplausibleProcessorTimeIsLoggedAsOneHundredTicks) {
    static const line_case c = line_cases[0];
    g_line = &c;
    session([](char*) {
        fill_session(cursession(), *g_line);
        // Has to follow fill_session, which sets 182 ticks itself.
        curtcb()->cputicks = 30001;
        char line[160];
        logline(line, sizeof line);
        g_text = line;
    }, 0);
    // The processor time takes the 6 columns from index 44. 100 ticks × 0.055 s give 5.50, whereas
    // 30001 ticks would give about 1650 s.
    EXPECT_EQ(g_text.substr(44, 6), "  5.50");
}

// ---- writing ---------------------------------------------------------------------------------

struct write_case {
    std::int32_t rxbytes;
    const char* uplink;
    int sysop;
    bool written;
};

// In these cases a session with a blank flag needs at least 2 received bytes to be logged.
// Sessions that earn a letter, here S, H and E, are logged even with 0 or 1 byte.
const write_case write_cases[] = {
    {0, "DB0XYZ", 0, false},     // a connect without input
    {1, "DB0XYZ", 0, false},
    {2, "DB0XYZ", 0, true},
    {0, "Console", 1, true},     // S
    {0, "HTTP", 0, true},        // H
    {1, "SMTP", 0, true},
};

const write_case* g_write = nullptr;

TEST_F(Logbook, AConnectWithoutInputLeavesNoLine) {
    char path[40];
    logbookname(NOW, path, sizeof path);
    // The name is built from the last digit of the year, then month and day: 2026-01-01 becomes
    // 60101.
    EXPECT_EQ(std::string(path), "log/log60101.vmr");
    for (const write_case& c : write_cases) {
        SCOPED_TRACE(std::string(c.uplink) + " " + std::to_string(c.rxbytes));
        // The existence of the file is the result, so the file of the previous case must be gone
        // first.
        std::filesystem::remove(path);
        g_write = &c;
        session([](char*) {
            line_case lc = line_cases[0];
            lc.uplink = g_write->uplink;
            lc.peerhost = "";
            lc.sysop = g_write->sysop;
            fill_session(cursession(), lc);
            // Replaces the 56 bytes from fill_session, which alone would be enough to get every
            // case logged.
            cursession()->rxbytes = g_write->rxbytes;
            logbuch();
        }, 0);
        EXPECT_EQ(std::filesystem::exists(path), c.written);
    }
}

TEST_F(Logbook, TheHeaderIsWrittenOnceAtTheTopOfTheDay) {
    static const line_case c = line_cases[0];
    g_line = &c;
    // The first session has to create the file with its header, and the other two have to append
    // below it.
    for (int i = 0; i < 3; ++i)
        session([](char*) {
            fill_session(cursession(), *g_line);
            logbuch();
        }, 0);
    char path[40];
    logbookname(NOW, path, sizeof path);
    const std::string text = file(path);
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(text.rfind(LOGBOOK_HEADER, 0), 0u);
    EXPECT_EQ(count_of(text, "Call   Date"), 1);
    EXPECT_EQ(count_of(text, "DL1ABC 31.12.25"), 3);
}

// ---- reading lines back ----------------------------------------------------------------------

TEST_F(Logbook, ParsesItsOwnLinesAndRefusesOthers) {
    logentry e{};
    // Row 4 is the forward case with flag F. It has no line end, so the parser must do without
    // one.
    ASSERT_EQ(parse_logline(line_cases[4].expect, e), 0);
    EXPECT_STREQ(e.call, "DL1ABC");
    EXPECT_EQ(e.tx, 1234u);
    EXPECT_EQ(e.rx, 56u);
    EXPECT_EQ(e.flag, 'F');
    EXPECT_EQ(e.txf, 2u);
    EXPECT_EQ(e.rxf, 1u);
    // The origin is kept as it stands in the line, with its two leading blanks.
    EXPECT_STREQ(e.origin, "  via DB0XYZ");
    ASSERT_EQ(parse_logline("DL1ABC 31.12.25 23:50-01:00l 1234", e), -1);
    ASSERT_EQ(parse_logline(LOGBOOK_HEADER, e), -1);
    // This 9-digit count is wider than its 8 columns and shifts all that follows, so the parser
    // cannot rely on fixed positions. The line also ends without an origin and is still accepted.
    ASSERT_EQ(parse_logline("DK2XY  31.12.25 23:50-01:00l     123456789     56 10.01 S   2   1", e), 0);
    EXPECT_EQ(e.tx, 123456789u);   // a number wider than its column
    EXPECT_EQ(e.flag, 'S');
}

// ---- LOG ---------------------------------------------------------------------------------------------

std::string entry(const char* call, unsigned long tx, unsigned long rx, char flag, unsigned txf, unsigned rxf,
                  const char* origin = "  via DB0XYZ") {
    char line[160];
    // The widths match those of logline, which keeps hand-made lines readable for the parser.
    // Calls are cut to 6 characters, and the origin brings its own leading blanks.
    std::snprintf(line, sizeof line, "%-6.6s %-14.14s-%s%8lu%8lu%6s %c%4u%4u%s\n", call, "01.01.26 00:10", "00:20l",
                  tx, rx, "1.00", flag, txf, rxf, origin);
    return line;
}

void write_day(std::int32_t t, const std::string& lines) {
    char path[40];
    logbookname(t, path, sizeof path);
    write_file(path, std::string(LOGBOOK_HEADER) + lines);
}

char g_args[80];
std::uint32_t g_opts = 0;
int g_sysop = 0;

// Runs as the session task and takes its input from g_args, g_opts and g_sysop, which log() sets
// beforehand.
void log_command(char*) {
    session_t* s = cursession();
    std::strcpy(s->usercall, "DL1ABC");
    s->sysop = std::uint8_t(g_sysop);
    s->optset = g_opts;
    putlogauszug(g_args);
}

class LogCommand : public LoginTest {
protected:
    // Returns only the output of this one command: the script is reset before the session, so
    // tests can expect the heading at position 0. The command runs as sysop unless told otherwise.
    std::string log(const char* args, const char* options = "", int sysop = 1) {
        std::snprintf(g_args, sizeof g_args, "%s", args);
        g_opts = letter_mask(options);
        g_sysop = sysop;
        script_reset();
        session(log_command);
        return radio();
    }
};

TEST_F(LogCommand, ListsTheLastTwentyLinesOfToday) {
    std::string lines;
    for (int i = 1; i <= 25; ++i) lines += entry(("DL" + std::to_string(i) + "A").c_str(), 100, 10, ' ', 0, 0);
    write_day(NOW, lines);
    const std::string out = log("");
    EXPECT_EQ(out.find("Logbook (max 20) 01.01.2026:\n"), 0u) << out;
    EXPECT_NE(out.find(LOGBOOK_HEADER), std::string::npos);
    // 25 lines less the last 20 leaves out DL1A to DL5A, so DL6A is the first one shown. The count
    // still covers all 25.
    EXPECT_EQ(out.find("DL5A "), std::string::npos);
    EXPECT_LT(out.find("DL6A "), out.find("DL25A "));
    EXPECT_NE(out.find("25 entries.\n"), std::string::npos);
    const std::string all = log("", "A");
    EXPECT_EQ(all.find("Logbook 01.01.2026:\n"), 0u);
    EXPECT_NE(all.find("DL1A "), std::string::npos);
    EXPECT_NE(all.find("25 entries.\n"), std::string::npos);
}

struct filter_case {
    const char* options;
    const char* pattern;
    int sysop;
    const char* shown;       // calls listed, in order
    const char* count;
};

// Forward lines stay hidden unless F adds them or G selects them alone. S and U select only their
// own letter, while H, E, T, P and N each take their letter out, which leaves U, S and the blank
// flag. C prints the count without heading or lines.
const filter_case filter_cases[] = {
    {"A", "", 1, "DL1U DL2S DL4H DL5T DL6E DL7P DL8N DL9X", "8 entries."},          // F hidden
    {"AF", "", 1, "DL1U DL2S DL3F DL4H DL5T DL6E DL7P DL8N DL9X", "9 entries."},
    {"AG", "", 1, "DL3F", "1 entry."},
    {"AS", "", 1, "DL2S", "1 entry."},
    {"AU", "", 1, "DL1U", "1 entry."},
    {"AHETPN", "", 1, "DL1U DL2S DL9X", "3 entries."},
    {"A", "DL2", 1, "DL2S", "1 entry."},
    {"A", "NOBODY", 1, "", "No entries found."},
    {"A", "", 0, "DL1U DL2S DL4H DL5T DL6E DL7P DL8N", "7 entries."},               // TTY lines: sysops only
    {"C", "", 1, "", "8 entries."},
};

TEST_F(LogCommand, OptionsAndPatternChooseTheLines) {
    write_day(NOW, entry("DL1U", 1, 2, 'U', 0, 0) + entry("DL2S", 1, 2, 'S', 0, 0) + entry("DL3F", 1, 2, 'F', 0, 0) +
                       entry("DL4H", 1, 2, 'H', 0, 0) + entry("DL5T", 1, 2, 'T', 0, 0) +
                       entry("DL6E", 1, 2, 'E', 0, 0) + entry("DL7P", 1, 2, 'P', 0, 0) +
                       entry("DL8N", 1, 2, 'N', 0, 0) + entry("DL9X", 1, 2, ' ', 0, 0, "  via TTY0"));
    const char* all[] = {"DL1U", "DL2S", "DL3F", "DL4H", "DL5T", "DL6E", "DL7P", "DL8N", "DL9X"};
    for (const filter_case& c : filter_cases) {
        SCOPED_TRACE(std::string(c.options) + " " + c.pattern + " sysop " + std::to_string(c.sysop));
        const std::string out = log(c.pattern, c.options, c.sysop);
        std::string shown;
        for (const char* call : all)
            if (out.find(std::string(call) + "  ") != std::string::npos) shown += (shown.empty() ? "" : " ") + std::string(call);
        EXPECT_EQ(shown, c.shown);
        EXPECT_NE(out.find(c.count), std::string::npos);
        EXPECT_EQ(out.find("Logbook") == 0, c.options[0] != 'C');
    }
}

TEST_F(LogCommand, APeriodOfDaysReadsEveryFileFromTheStart) {
    write_day(NOW, entry("DL1ABC", 100, 10, ' ', 1, 0));
    // Seven days back is 25.12.2025, the first day of the W period; the file one day older must
    // stay unread. No files are written for the days between, and the listing has to pass over
    // them.
    write_day(NOW - 7 * 86400, entry("DL2ABC", 100, 10, ' ', 1, 0));
    write_day(NOW - 8 * 86400, entry("DL3ABC", 100, 10, ' ', 1, 0));
    const std::string week = log("", "AW");
    EXPECT_EQ(week.find("Logbook 25.12.2025-01.01.2026:\n"), 0u) << week;
    EXPECT_NE(week.find("DL2ABC"), std::string::npos);
    EXPECT_EQ(week.find("DL3ABC"), std::string::npos);
    EXPECT_NE(week.find("2 entries."), std::string::npos);
    // A leading date selects the day, and the rest is taken as the pattern, which the heading
    // repeats in quotes.
    const std::string dated = log("25.12.25 DL2", "A");
    EXPECT_EQ(dated.find("Logbook 25.12.2025 (\"DL2\"):\n"), 0u) << dated;
    EXPECT_NE(dated.find("1 entry."), std::string::npos);
}

TEST_F(LogCommand, SummarySumsPerCallInOrderOfFirstAppearance) {
    write_day(NOW, entry("DL2ABC", 300, 30, ' ', 1, 2) + entry("DL1ABC", 100, 10, 'S', 3, 0) +
                       entry("DL2ABC", 50, 5, ' ', 0, 1) + entry("DB0FWD", 9999, 9999, 'F', 9, 9));
    // 20 days back lies within the M period, which starts 30 days back on 02.12.2025. The older
    // file is read first, so DL1ABC leads the table although DL2ABC comes first in today's file.
    write_day(NOW - 20 * 86400, entry("DL1ABC", 1000, 1, ' ', 1, 1));
    const std::string out = log("", "MZ");
    char rows[400];
    // DL1ABC sums to 1000 + 100 sent and 1 + 10 received bytes over 2 logins, DL2ABC to 300 + 50
    // and 30 + 5. The forward line of DB0FWD counts nowhere, not even in the totals.
    std::snprintf(rows, sizeof rows, "%6s %10.0f %10.0f %10.0f %10.0f %10d\n%6s %10.0f %10.0f %10.0f %10.0f %10d\n",
                  "DL1ABC", 1100.0, 11.0, 4.0, 1.0, 2, "DL2ABC", 350.0, 35.0, 1.0, 3.0, 2);
    char sums[100];
    std::snprintf(sums, sizeof sums, "       %10.0f %10.0f %10.0f %10.0f %10d\n\n", 1450.0, 46.0, 5.0, 4.0, 4);
    const std::string dashes(62, '-');
    const std::string expect = "Summary 02.12.2025-01.01.2026:\n\n"
                               "Call      TXBytes    RXBytes    TXFiles    RXFiles     Logins\n" +
                               dashes + "\n" + rows + dashes + "\n" + sums;
    EXPECT_EQ(out, expect);
    const std::string none = log("NOBODY", "Z");
    EXPECT_NE(none.find("No entries found."), std::string::npos);
}

} // namespace
} // namespace vm::test
