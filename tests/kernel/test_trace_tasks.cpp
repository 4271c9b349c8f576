// Trace inside tasks: the who field of a session, level 3 ending only the
// calling task, the wait for the console ring, whole lines from many tasks in
// one scheduler round, the command log of a session, and the "Console" task.
#include "test_trace_support.h"

#include "commands/session.h"
#include "kernel/task.h"

#include <regex>
#include <cstring>

namespace vm::test {
namespace {

using TraceTasks = TraceHome;

// Gives the calling task's session its call, cut to the size of usercall. It goes through
// cursession(), so it belongs in tasks started with TF_SESSION.
void setcall(const char* call) { snprintf(cursession()->usercall, sizeof cursession()->usercall, "%s", call); }

// ---- who field and the command log of a session ------------------------------

struct who_case {
    const char* call;
    const char* who;
};
const who_case who_cases[] = {
    {"DL1ABC", "DL1ABC"},
    {"DB0A", "  DB0A"},   // right-aligned in six columns
    {"", "SYSTEM"},       // a session without a call yet
};
// A task function takes only a char*, so the test hands the case to who_task through this pointer,
// set before each run.
const who_case* current_who = nullptr;

void who_task(char*) {
    setcall(current_who->call);
    trace(1, "mbread", "x");
}

TEST_F(TraceTasks, WhoFieldIsTheSessionCall) {
    for (const auto& c : who_cases) {
        SCOPED_TRACE(c.call);
        // Each case compares the whole file with a single line, so the line of the case before has
        // to go first.
        std::filesystem::remove("trace/syslog.vmr");
        current_who = &c;
        maintask_with(who_task, "user", TF_SESSION);
        EXPECT_EQ(slurp("trace/syslog.vmr"), STAMP + " " + c.who + ": #L mbread: x\r\n");
    }
}

void no_session_task(char*) { trace(1, "crond", "tick"); }

TEST_F(TraceTasks, TaskWithoutSessionIsSystem) {
    maintask_with(no_session_task, "cron", 0);
    EXPECT_EQ(slurp("trace/syslog.vmr"), STAMP + " SYSTEM: #L crond: tick\r\n");
}

void cmdlog_task(char* uplink) {
    setcall("DL1ABC");
    snprintf(cursession()->uplink, sizeof cursession()->uplink, "%s", uplink);
    cmdlog("r 12");
}

// Both runs log the same command, but the file may hold one line only: the session whose uplink is
// "Import" leaves none.
TEST_F(TraceTasks, CmdlogCarriesTheCallAndSkipsImports) {
    maintask_with(cmdlog_task, "DB0ABC", TF_SESSION);
    maintask_with(cmdlog_task, "Import", TF_SESSION);
    EXPECT_EQ(slurp("trace/cmdlog.vmr"), STAMP + " DL1ABC: r 12\r\n");
}

// ---- level 3 ------------------------------------------------------------------

bool reached_after_fatal = false;
bool sibling_ran_on = false;

// trace at level 3 must not return here. The flag behind it would turn true if it did, and the
// test checks that it stays false.
void user_fails(char*) {
    setcall("DL1ABC");
    // 47 characters, of which the "terminated" line quotes the first 30, up to and including the
    // blank after "beyond".
    setinputline("read 5 and a long tail beyond thirty characters");
    trace(3, "mbread", "index broken");
    reached_after_fatal = true;
}

void sibling(char*) {
    wdelay(2000);   // long after the failing task was removed
    sibling_ran_on = true;
}

// The failing task and its sibling run side by side in one scheduler, so the test can see that
// only one of them is removed.
void start_user_and_sibling(char*) {
    newprocess(TF_SESSION, 0, user_fails, "user");
    newprocess(0, 0, sibling, "sibling");
}

TEST_F(TraceTasks, Level3EndsOnlyTheCallingTask) {
    // The flags are globals, and reached_after_fatal is used by another test too, so each test
    // clears what it reads.
    reached_after_fatal = sibling_ran_on = false;
    maintask_with(start_user_and_sibling, "start", 0);
    EXPECT_FALSE(reached_after_fatal);
    EXPECT_TRUE(sibling_ran_on);
    auto got = lines("trace/syslog.vmr");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], STAMP + " DL1ABC: #F mbread: index broken");
    // A regex, because the number before the call is not fixed by the test; the rest of the line
    // is.
    EXPECT_TRUE(std::regex_match(got[1], std::regex(
        STAMP + " DL1ABC: #S terminated: [0-9]+:DL1ABC \"read 5 and a long tail beyond \"")))
        << got[1];
}

// Keeps the first three characters and hides the rest, in either case of letters: "PW geheim"
// becomes "PW ***". Any other line is copied unchanged, and snprintf keeps both results within
// outsize.
void mask_pw(const char* in, char* out, unsigned outsize) {
    if (!strncasecmp(in, "pw ", 3)) snprintf(out, outsize, "%.3s***", in);
    else snprintf(out, outsize, "%s", in);
}

void user_fails_in_pw(char*) {
    setcall("DL1ABC");
    setinputline("PW geheim");
    trace(3, "pw", "broken");
}

// Checks both sides: the secret is absent, and the masked line is present, so a missing
// "terminated" line cannot pass as success.
TEST_F(TraceTasks, TerminatedLineNeverHoldsAPassword) {
    set_cmdmask(mask_pw);
    maintask_with(user_fails_in_pw, "user", TF_SESSION);
    std::string log = slurp("trace/syslog.vmr");
    EXPECT_EQ(log.find("geheim"), std::string::npos);
    EXPECT_NE(log.find("DL1ABC \"PW ***\""), std::string::npos) << log;
}

// box.stop is set only around the trace call. The two lines after it run only if level 3 returns.
void fails_while_stopping(char*) {
    setcall("DL1ABC");
    box.stop = true;
    trace(3, "mbread", "late");
    box.stop = false;
    reached_after_fatal = true;
}

TEST_F(TraceTasks, Level3StillEndsTheTaskWhileTheBoxStops) {
    reached_after_fatal = false;
    maintask_with(fails_while_stopping, "user", TF_SESSION);
    // The task ended inside trace and never got to its own reset, so the flag is cleared here.
    box.stop = false;
    EXPECT_FALSE(reached_after_fatal);
    EXPECT_FALSE(exists("trace/syslog.vmr"));
}

// ---- the console ring -----------------------------------------------------------

void holds_the_ring(char*) {
    // The claim is kept across a wdelay, so other tasks run while the ring is taken.
    tracering_claim();
    wdelay(100);   // the other task traces meanwhile and has to wait
    for (char c : std::string("held")) tracering_put(c);
    tracering_release();
}

void traces_meanwhile(char*) {
    // Lets the holder claim first; at 10 ms it is still in its delay of 100 ms.
    wdelay(10);
    trace(1, "b", "after");
}

void start_ring_pair(char*) {
    newprocess(0, 0, holds_the_ring, "holder");
    newprocess(0, 0, traces_meanwhile, "writer");
}

TEST_F(TraceTasks, RingWriterWaitsForTheHolder) {
    maintask_with(start_ring_pair, "start", 0);
    // A console line starts with its line feed. Without the wait the ring would read "\nL b:
    // afterheld".
    EXPECT_EQ(ring(), "held\nL b: after");
    // The file line did not wait for the ring.
    EXPECT_EQ(slurp("trace/syslog.vmr"), STAMP + " SYSTEM: #L b: after\r\n");
}

// ---- many tasks in one round ----------------------------------------------------

constexpr int WORKERS = 40;
// 40 workers with 5 rounds each make the 200 lines expected in each log.
constexpr int ROUNDS = 5;

void worker(char* param) {
    setcall(param);
    for (int i = 0; i < ROUNDS; i++) {
        // The text carries the call again, so the test can compare it with the who field, and ends
        // in 60 equal letters, from 'a' in round 0 to 'e' in round 4.
        trace(1, "worker", "%s line %d %s", param, i, std::string(60, 'a' + i).c_str());
        cmdlog(("r " + std::to_string(i)).c_str());
        // Yielding after each round lets the other workers write between two lines of this one.
        wait_event(EV_YIELD);
    }
}

void start_workers(char*) {
    for (int i = 0; i < WORKERS; i++) {
        char call[8];
        snprintf(call, sizeof call, "W%02d", i);
        newprocess(TF_SESSION, 0, worker, call);
    }
}

TEST_F(TraceTasks, LinesOfManyTasksNeverInterleave) {
    maintask_with(start_workers, "start", 0);
    auto sys = lines("trace/syslog.vmr");
    EXPECT_EQ(sys.size(), size_t(WORKERS * ROUNDS));
    // Four blanks follow the stamp: the separator and three that pad a call like "W07" to six
    // columns. The back reference \1 demands the same call in the who field and in the text, so a
    // line mixed from two tasks fails.
    const std::regex sysline(STAMP + "    (W[0-9]{2}): #L worker: \\1 line ([0-4]) ([a-e]){60}");
    for (const auto& l : sys) EXPECT_TRUE(std::regex_match(l, sysline)) << l;
    auto cmd = lines("trace/cmdlog.vmr");
    EXPECT_EQ(cmd.size(), size_t(WORKERS * ROUNDS));
    const std::regex cmdline(STAMP + "    W[0-9]{2}: r [0-4]");
    for (const auto& l : cmd) EXPECT_TRUE(std::regex_match(l, cmdline)) << l;
    EXPECT_EQ(slurp("trace/syslog.vmr").find("\r\n\r\n"), std::string::npos);
}

// ---- the "Console" task -----------------------------------------------------------

std::string window_text;
int console_tid = -1;
int rearmed = 0;
int victims_ended = 0;
int victims_ended_by_console = 0;
std::vector<std::string> clocks;

// Collects the pieces and searches the whole text, so "stop now" is found even when it arrives in
// two calls. Setting box.stop is what ends the console task and with it the run.
void window_put(const char* text, unsigned len) {
    window_text.append(text, len);
    if (window_text.find("stop now") != std::string::npos) box.stop = true;
}
void clock_put(const char* time) { clocks.push_back(time); }
// Counts only mode 1 calls made while the console is the current task; the check for >= 0 rules
// out a match before it has been started.
void watchdog_arm(int mode) {
    if (mode == 1 && tasknum() == console_tid && console_tid >= 0) rearmed++;
}

// Lives on a victim's stack, so its destructor runs when the task is removed. If the console still
// has a control block then, the removal counts as the console's work.
struct counts_end {
    ~counts_end() {
        victims_ended++;
        // The scheduler also releases what is left when its loop ends; the
        // console gets there first, while it is still running.
        if (console_tid > 0 && tcbof(console_tid)) victims_ended_by_console++;
    }
};

// Never returns by itself, so the destructor of c runs only when somebody else ends the task.
void victim(char*) {
    counts_end c;
    for (;;) wdelay(100);
}

// The three seconds give the console time for its idle passes and clock updates; then the text
// travels through the ring to window_put, which stops the box.
void trigger(char*) {
    wdelay(3000);
    trace(1, "trigger", "stop now");
}

void start_console(char*) {
    console_tid = newprocess(TF_WINDOW, 0, console_task, "Console");
    for (int i = 0; i < 3; i++) newprocess(0, 0, victim, "victim");
    newprocess(0, 0, trigger, "trigger");
    trace(1, "start", "console up");
    // Task 0 ends here: the console kills tasks 79 down to 1 only.
}

TEST_F(TraceTasks, ConsoleShowsTheRingAndKillsTheRestAtStop) {
    window_text.clear();
    clocks.clear();
    rearmed = victims_ended = victims_ended_by_console = 0;
    console_tid = -1;
    console_hooks.window = window_put;
    console_hooks.clock = clock_put;
    hooks.watchdog = watchdog_arm;
    maintask_with(start_console, "start", 0);
    // window_put left the flag set.
    box.stop = false;

    EXPECT_EQ(window_text, "\nL start: console up\nL trigger: stop now");
    EXPECT_EQ(victims_ended, 3);
    EXPECT_EQ(victims_ended_by_console, 3);
    for (int tid = 1; tid < MAXTASKS; tid++) EXPECT_EQ(tcbof(tid), nullptr) << tid;
    EXPECT_GT(rearmed, 3);   // on the idle passes over three seconds
    ASSERT_FALSE(clocks.empty());
    // The clock starts at 13:05:09 and the trigger fires three seconds later, so the first time
    // shown lies between 09 and 12.
    EXPECT_TRUE(std::regex_match(clocks.front(), std::regex("13:05:(09|1[0-2])z"))) << clocks.front();
    EXPECT_GT(clocks.size(), 2u);   // once per second
}

} // namespace
} // namespace vm::test
