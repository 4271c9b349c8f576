// The exact output of the information commands: TIME, DATE, VERSION, WHOAMI,
// CMDLIST, STATUS, INFO, and the file viewers.
#include "commands/cmdtable.h"

#include "test_dispatch_fixture.h"

#include "kernel/systime.h"

#include <fstream>
#include <regex>
#include <string>

namespace vm {
namespace {

using test::DispatchTest;

// Runs one line in a session of its own and returns what it printed. The command text is static so
// that the lambda can use it without a capture.
std::string run_command(const char* line)
{
    static std::string cmd;
    cmd = line;
    script_reset();
    DispatchTest::session([] {
        // Cleared inside the session, right before the command, so that text written earlier does
        // not end up in the exact comparisons.
        script_clear_output(0);
        mbcommand(cmd.c_str(), 1);
    });
    return script_output(0);
}

TEST_F(DispatchTest, TimeAndDateShowTheLocalTime)
{
    // These three settings fix the zone for the test: the pattern wants the local-time suffix l.
    // As regex_match covers the whole output, any extra line fails it.
    par.pcisutc = 0;
    par.stimeoffset = 1;
    par.summertime = 0;
    const std::regex form14(R"(\n[A-Z][a-z]{2}, \d{4}-[A-Z][a-z]{2}-\d{2} \d{2}:\d{2}:\d{2}l\n)");
    EXPECT_TRUE(std::regex_match(run_command("TIME"), form14)) << run_command("TIME");
    EXPECT_TRUE(std::regex_match(run_command("DA"), form14));
}

TEST_F(DispatchTest, TimeWithOptionAShowsZoneAndUtc)
{
    par.pcisutc = 0;
    par.stimeoffset = 1;
    par.summertime = 0;
    const std::string o = run_command("TIME -a");
    std::smatch m;
    const std::regex layout(
        R"(\n.*\n\nLocal time:\n ANSI: (\d+) s \(1970-01-01\)\n File: .{7}\n)"
        R"( ISO : \d{4}-\d\d-\d\d \d\d:\d\d:\d\dl\n\nTimezone:\nTZ : UTC\+01:00\n)"
        R"(\nUTC:\n ANSI: (\d+) s \(1970-01-01\)\n ISO : \d{4}-\d\d-\d\d \d\d:\d\d:\d\dz\n)");
    // Group 1 is the local time in seconds and group 2 the UTC time, both taken from the same
    // output.
    ASSERT_TRUE(std::regex_match(o, m, layout)) << o;
    // An offset of 1 hour is 3600 seconds. The exact comparison would fail if the command read the
    // clock twice across a second's change.
    EXPECT_EQ(std::stol(m[1]) - std::stol(m[2]), 3600);

    par.summertime = 1;
    EXPECT_NE(run_command("TIME -a").find(" (summer time autocorrection is activated if needed)\n"),
              std::string::npos);
}

TEST_F(DispatchTest, VersionReport)
{
    const std::string o = run_command("VERSION");
    // The adjacent raw strings join into one pattern. Times, sizes and paths are left open, while
    // the version, build and feature texts must match literally. A count such as {28} applies to
    // the blank before it.
    const std::regex layout(
        R"(\nDate: \d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d[lz]\n\nVelomar V1\.07b3 \(DOS\)\n)"
        R"(Compiled Dec 17 2006 15:26:04 with support for:\n)"
        R"(mdpw runutils yapp userLT fbbcheckmode\nusers4convert\n)"
        R"(Uptime: [^\n]*\nCPU: \?\?\nPR-Interface: [^\n]*\n)"
        R"(Available Memory {28}: [^\n]* kB\n)"
        R"(Info-Path: /[^\n]*/info {1,32} : \d+ [kM]B  \(\d+ [kM]B\)\n)"
        R"(User-Path: /[^\n]*/user {1,32} : \d+ [kM]B  \(\d+ [kM]B\)\n)"
        R"(VMR-Home:  /[^\n]* : \d+ [kM]B  \(\d+ [kM]B\)\n)");
    EXPECT_TRUE(std::regex_match(o, layout)) << o;

    par.callformat = 1;
    EXPECT_NE(run_command("VERSION").find("\nVelomar V1.07b3 (DOS) (CB)\n"), std::string::npos);
}

TEST_F(DispatchTest, WhoAmIWithAndWithoutName)
{
    EXPECT_EQ(run_command("WHOAMI"), "\nYou are (DL1ABC).\n");
    static std::string o;
    // run_command() opens its own session and leaves no room to set the name first, so this part
    // does the same steps by hand.
    session([] {
        std::strcpy(cursession()->user.name, "Hans");
        script_clear_output(0);
        mbcommand("whoami", 1);
        o = script_output(0);
    });
    EXPECT_EQ(o, "\nYou are Hans (DL1ABC).\n");
}

TEST_F(DispatchTest, CmdListNumbersEveryKeyword)
{
    const std::string o = run_command("CMDLIST");
    // Each entry has the form "(nn) KEYWORD", so counting ") " counts the entries. A keyword added
    // to the table changes this number and the numbered entries below.
    EXPECT_EQ(test::count_of(o, ") "), 99);
    // rfind with start position 0 can only match at the very beginning, which makes this a prefix
    // test.
    EXPECT_EQ(o.rfind("\n( 1) ALTER\n( 2) DIR\n", 0), 0u);
    EXPECT_NE(o.find("(17) ?\n"), std::string::npos);
    EXPECT_NE(o.find("(73) F>\n"), std::string::npos);
    // The last entry, "(99) WLOG" with its newline, is exactly 10 characters long.
    EXPECT_EQ(o.substr(o.size() - 10), "(99) WLOG\n");
}

TEST_F(DispatchTest, LfMinusOneSuppressesTheNewline)
{
    static std::string o;
    session([] {
        // With this value the newline before the answer disappears; the rest is the same as in the
        // WHOAMI test above.
        cursession()->user.lf = 6;
        script_clear_output(0);
        mbcommand("WHOAMI", 1);
        o = script_output(0);
    });
    EXPECT_EQ(o, "You are (DL1ABC).\n");
}

TEST_F(DispatchTest, StatusChoosesByFirstLetter)
{
    EXPECT_NE(run_command("STATUS").find("Syntax: STATUS FORWARD\n        STATUS CPU\n"),
              std::string::npos);
    EXPECT_NE(run_command("STATUS LIMITS").find("not available yet"), std::string::npos);
    // The shorter search text also rules out the longer message expected for LIMITS.
    EXPECT_EQ(run_command("STATUS X").find("not available"), std::string::npos);
}

TEST_F(DispatchTest, InfoNamesTheBox)
{
    std::strcpy(par.boxadress, "DB0XYZ.#BAY.DEU.EU");
    std::strcpy(par.boxheader, "TestBox");
    std::strcpy(par.sysopcall, "DL9ZZZ");
    // The first call must appear as Logincall and the second as Forward, so the two differ in
    // their suffix.
    std::strcpy(par.mycall[0], "DB0XYZ-8");
    std::strcpy(par.mycall[1], "DB0XYZ-7");
    const std::string o = run_command("INFO");
    EXPECT_NE(o.find("Info for BBS DB0XYZ.#BAY.DEU.EU [TestBox]\nSysop:       DL9ZZZ "),
              std::string::npos) << o;
    EXPECT_NE(o.find("\nLogincall:   DB0XYZ-8\nForward:     DB0XYZ-7\n\n"), std::string::npos) << o;
}

TEST_F(DispatchTest, FileViewerShowsTheTailOrMatches)
{
    {
        // The inner block closes the stream, so the file is completely written before the command
        // reads it. It holds 7403 bytes, far more than the viewer may show, and its CR LF line
        // ends must come out as plain newlines.
        std::ofstream f("crontab.vmr", std::ios::binary);
        for (int i = 0; i < 300; ++i) f << "line " << i << " of the crontab\r\n";
        f << "Forward ALL\r\n";
    }
    const std::string tail = run_command("CRONTAB");
    EXPECT_EQ(tail.find("line 0 "), std::string::npos);
    EXPECT_NE(tail.find("\nline 299 of the crontab\nForward ALL\n"), std::string::npos);
    const std::size_t first = tail.find("line ");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(tail[first - 1], '\n');     // complete lines only
    EXPECT_LE(tail.size(), 2502u);

    EXPECT_EQ(run_command("CRONTAB forward all"), "\nForward ALL\n");   // option I by default
    EXPECT_EQ(run_command("CRONTAB -i- forward all"), "\n");
    // The test writes no reject.vmr, so the answer is message 172 with the file name.
    EXPECT_EQ(run_command("REJECT"), "\n[172:reject.vmr]");
}

TEST_F(DispatchTest, QuitStoresTheTimesAndByeDoesNot)
{
    static int quit[3];
    static std::int32_t quittime[3];
    const char* lines[] = {"QUIT", "BYE", "EXIT"};
    for (int i = 0; i < 3; ++i) {
        static const char* line;
        static int k;
        // Static copies of the loop values, which the lambda can read without a capture.
        line = lines[i];
        k = i;
        session([] {
            session_t* s = cursession();
            // Zero is saved to the user file first, so a value other than zero found there later
            // must come from the command.
            s->user.quittime = 0;
            saveuser(&s->user);
            s->newcheck = 12345;
            mbcommand(line, 1);
            quit[k] = s->quit;
            user_t u{};
            // Read back from the user file, since the session's own copy would not show whether
            // the command saved anything.
            loaduser("DL1ABC", &u, 0);
            quittime[k] = u.quittime;
            // QUIT and EXIT must have moved newcheck into the stored check time. For BYE the check
            // is skipped.
            if (k != 1) {
                EXPECT_EQ(u.checktime, 12345);
            }
        });
    }
    EXPECT_EQ(quit[0], 2);
    EXPECT_EQ(quit[1], 1);
    // EXIT stores the times as QUIT does, but leaves the same quit value as BYE.
    EXPECT_EQ(quit[2], 1);
    EXPECT_NE(quittime[0], 0);
    EXPECT_EQ(quittime[1], 0);
    EXPECT_NE(quittime[2], 0);
}

TEST_F(DispatchTest, CheckTimeCommands)
{
    // The raw string starts with a line break, which matches the newline at the start of the
    // answer. The date itself is left open.
    EXPECT_TRUE(std::regex_match(run_command("CT"),
                                 std::regex(R"(
Last D N \(CHECK\) is set to: {7}\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d[lz]\n)")))
        << run_command("CT");
    EXPECT_TRUE(std::regex_match(run_command("QT"),
                                 std::regex(R"(
Last QUIT is set to current time: \d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d[lz]\n)")))
        << run_command("QT");
}

} // namespace
} // namespace vm
