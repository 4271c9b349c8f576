// Trace levels, the trace and system log line formats, the cuts and the
// shutdown behaviour, outside any task (no session: the who field is SYSTEM).
#include "test_trace_support.h"

#include <cstring>

namespace vm::test {
namespace {

using TraceLines = TraceHome;

const char* SYSLOG = "trace/syslog.vmr";
const char* SYSLOG_R = "trace/syslog_r.vmr";

// Level 4 has no row because it ends the process.
struct level_case {
    int tracelevel;
    int level;
    bool in_syslog;
    bool in_syslog_r;
    const char* line;   // the trace line
};

// The rows follow two rules. The system log takes levels from 1 up that are not below TRACELEVEL.
// The report file takes levels from 0 up, but only while TRACELEVEL is 0, so level -1 reaches
// neither.
constexpr level_case level_cases[] = {
    {1, 0, false, false, "#R mbsend: msg 7"},
    {1, 1, true, false, "#L mbsend: msg 7"},
    {1, 2, true, false, "#S mbsend: msg 7"},
    {1, 3, true, false, "#F mbsend: msg 7"},   // outside a task: logged, then returns
    {1, 5, true, false, "#  mbsend: msg 7"},   // unknown level: blank letter
    {2, 0, false, false, "#R mbsend: msg 7"},
    {2, 1, false, false, "#L mbsend: msg 7"},  // below TRACELEVEL: screen only
    {2, 2, true, false, "#S mbsend: msg 7"},
    {0, 0, false, true, "#R mbsend: msg 7"},
    {0, 1, true, true, "#L mbsend: msg 7"},
    {0, 2, true, true, "#S mbsend: msg 7"},
    {0, -1, false, false, "#  mbsend: msg 7"},
};

TEST_F(TraceLines, LevelAndTracelevelChooseTheFiles) {
    for (const auto& c : level_cases) {
        SCOPED_TRACE(testing::Message() << "TRACELEVEL " << c.tracelevel << " level " << c.level);
        // Lines are appended, so what an earlier row logged would still be there and break the
        // exact comparison.
        std::filesystem::remove(SYSLOG);
        std::filesystem::remove(SYSLOG_R);
        par.tracelevel = c.tracelevel;
        trace(c.level, "mbsend", "msg %d", 7);
        std::string expect = STAMP + " SYSTEM: " + c.line + "\r\n";
        EXPECT_EQ(slurp(SYSLOG), c.in_syslog ? expect : "");
        // Reading the ring empties it, so each row sees its own line only.
        EXPECT_EQ(slurp(SYSLOG_R), c.in_syslog_r ? expect : "");
        // The console window shows every line, the '#' turned into a newline.
        EXPECT_EQ(ring(), std::string("\n") + (c.line + 1));
        EXPECT_STREQ(lasttrace(), c.line);
    }
}

TEST_F(TraceLines, LinesAreAppended) {
    trace(1, "a", "one");
    trace(2, "b", "two");
    EXPECT_EQ(lines(SYSLOG),
              (std::vector<std::string>{STAMP + " SYSTEM: #L a: one", STAMP + " SYSTEM: #S b: two"}));
}

TEST_F(TraceLines, LongMessageGivesOverflowLineAndIsCutAt79) {
    std::string msg(200, 'x');
    trace(1, "putf", "%s", msg.c_str());
    // The 79 counts the message alone, without the "#L putf: " in front of it.
    std::string line = "#L putf: " + std::string(79, 'x');
    // The overflow notice comes before the cut line and carries no level letter or name. It goes
    // to the log only: lasttrace and the ring below hold just the cut line.
    EXPECT_EQ(lines(SYSLOG), (std::vector<std::string>{STAMP + " SYSTEM: trace overflow",
                                                       STAMP + " SYSTEM: " + line}));
    EXPECT_EQ(lasttrace(), line);
    EXPECT_EQ(ring(), "\n" + line.substr(1));
}

TEST_F(TraceLines, OverflowStartsAbove149Characters) {
    // The lengths sit on both sides of two limits: 79 and 80 for the cut, 149 and 150 for the
    // notice. A message of 80 to 149 characters is cut without a notice.
    for (unsigned len : {79u, 80u, 149u, 150u, 255u, 1000u}) {
        SCOPED_TRACE(len);
        std::filesystem::remove(SYSLOG);
        trace(2, "x", "%s", std::string(len, 'y').c_str());
        auto got = lines(SYSLOG);
        ASSERT_EQ(got.size(), len > 149 ? 2u : 1u);
        EXPECT_EQ(got.back(), STAMP + " SYSTEM: #S x: " + std::string(len < 79 ? len : 79, 'y'));
    }
}

TEST_F(TraceLines, OverflowLineHonoursTracelevel) {
    par.tracelevel = 3;
    trace(1, "x", "%s", std::string(200, 'y').c_str());
    EXPECT_FALSE(exists(SYSLOG));   // "trace overflow" is level 2, below TRACELEVEL 3
}

// If the finished text were formatted a second time, %s and %n would read arguments that were
// never passed.
TEST_F(TraceLines, MessageTextIsNeverAFormat) {
    trace(1, "mbread", "%s", "100%s %n %d");
    EXPECT_STREQ(lasttrace(), "#L mbread: 100%s %n %d");
}

TEST_F(TraceLines, SyslogLineIsCutAt103AndCtrlZReplaced) {
    std::string text = "a\x1a" + std::string(150, 'b');
    syslog(text.c_str(), 2);
    // The 103 characters are the 'a', the replaced byte and 101 of the 150 b's. Timestamp and who
    // field are not counted.
    std::string expect = "a\x9f" + std::string(101, 'b');
    EXPECT_EQ(slurp(SYSLOG), STAMP + " SYSTEM: " + expect + "\r\n");
}

TEST_F(TraceLines, SyslogLevelZeroOnlyReachesTheReportFile) {
    syslog("quiet", 0);
    EXPECT_FALSE(exists(SYSLOG));
    EXPECT_FALSE(exists(SYSLOG_R));
    par.tracelevel = 0;
    syslog("quiet", 0);
    EXPECT_FALSE(exists(SYSLOG));
    EXPECT_EQ(slurp(SYSLOG_R), STAMP + " SYSTEM: quiet\r\n");
}

// The computer clock reads 13:05:09 UTC, and the one hour of offset makes it 14:05:09 with the
// mark l. Lines of tracefile carry the same stamp but no who field.
TEST_F(TraceLines, TimestampShowsTheLocalOffset) {
    par.pcisutc = 0;
    par.stimeoffset = 1;   // winter: one hour, no summer time
    syslog("t", 2);
    tracefile("rejlog.vmr", "t");
    EXPECT_EQ(slurp(SYSLOG), "01.01.26 14:05:09l SYSTEM: t\r\n");
    EXPECT_EQ(slurp("trace/rejlog.vmr"), "01.01.26 14:05:09l t\r\n");
    par.stimeoffset = 0;   // no offset at all: shown as UTC
    std::filesystem::remove(SYSLOG);
    syslog("t", 2);
    EXPECT_EQ(slurp(SYSLOG), STAMP + " SYSTEM: t\r\n");
    par.stimeoffset = 1;
}

// Unlike box.stop in the next test, the request leaves the log and lasttrace working and only
// keeps the line out of the ring.
TEST_F(TraceLines, ShutdownRequestKeepsFilesButNotTheScreen) {
    box.shutdown_req = true;
    trace(1, "logind", "stop");
    EXPECT_EQ(slurp(SYSLOG), STAMP + " SYSTEM: #L logind: stop\r\n");
    EXPECT_STREQ(lasttrace(), "#L logind: stop");
    EXPECT_EQ(ring(), "");
}

TEST_F(TraceLines, StopFlagSilencesTrace) {
    trace(1, "before", "x");
    box.stop = true;
    // The message is long enough for an overflow notice, so this also shows that the notice is
    // silenced.
    trace(2, "after", "%s", std::string(200, 'z').c_str());
    trace(3, "after", "no task: returns");
    EXPECT_EQ(lines(SYSLOG), std::vector<std::string>{STAMP + " SYSTEM: #L before: x"});
    EXPECT_EQ(ring(), "\nL before: x");
    EXPECT_STREQ(lasttrace(), "#L before: x");
}

TEST_F(TraceLines, RingDropsOldestWhenFull) {
    // 299 characters fit; each further one pushes the oldest out.
    std::string msg(70, 'm');
    for (int i = 0; i < 5; i++) trace(1, "n", "%d%s", i, msg.c_str());
    std::string all;
    for (int i = 0; i < 5; i++) all += "\nL n: " + std::to_string(i) + msg;
    // Each entry has 77 characters, five make 385, and the ring keeps the last 299. The 86 dropped
    // are the whole first entry and nine characters of the second, so the ring may begin in the
    // middle of a line.
    EXPECT_EQ(ring(), all.substr(all.size() - (TRACERING - 1)));
    EXPECT_EQ(ring(), "");
}

TEST_F(TraceLines, LongNameIsBoundedInTheLine) {
    std::string name(200, 'n');
    trace(2, name.c_str(), "%s", std::string(200, 'm').c_str());
    std::string last = lasttrace();
    // rfind with position 0 tests for a prefix: the level letter and the start of the name survive
    // the cut.
    EXPECT_EQ(last.rfind("#S nnn", 0), 0u);
    EXPECT_LT(last.size(), 160u);
    auto got = lines(SYSLOG);
    ASSERT_EQ(got.size(), 2u);
    // The line is cut twice, first when trace builds it, as lasttrace shows, then to 103
    // characters for the system log. Entry 0 is the overflow notice for the long message.
    EXPECT_EQ(got[1], STAMP + " SYSTEM: " + last.substr(0, 103));
}

} // namespace
} // namespace vm::test
