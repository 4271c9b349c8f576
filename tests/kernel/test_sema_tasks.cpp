// The semaphore layer between tasks under the real scheduler (virtual clock):
// who waits for whom, who is refused at once, and what a killed task leaves.
#include "kernel_fixture.h"

#include "commands/session.h"
#include "kernel/sema.h"
#include "kernel/trace.h"

#include <string>
#include <vector>

namespace vm::test {
namespace {

// Events in the order in which the tasks reached them. The tests compare positions in this list
// rather than times, so they state just which event must precede which.
std::vector<std::string> g_log;

void note(const std::string& s) { g_log.push_back(s); }

// Gives the index of the first matching event. A missing event records a failure of its own, which
// matters because the -1 returned would satisfy an EXPECT_LT when it stands on the left.
int pos(const std::string& what) {
    for (std::size_t i = 0; i < g_log.size(); ++i)
        if (g_log[i] == what) return int(i);
    ADD_FAILURE() << "no event " << what;
    return -1;
}

// Unlike pos, this reports no failure for a missing event and leaves the judgement to the caller.
bool logged(const std::string& what) {
    for (const auto& s : g_log)
        if (s == what) return true;
    return false;
}

class SemaTasks : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        g_log.clear();
        // The temporary stream is closed at the end of the statement, so the data is written out
        // before a task opens the file.
        std::ofstream("shared.vmr") << "data";
    }
};

// Opens shared.vmr (under another spelling) with the mode of its parameter
// "name mode", holds it for two seconds and closes it.
void holder(char* param) {
    const std::string p = param;
    // The first blank separates the parts: "W2 sw+b" gives the name "W2" and the mode "sw+b".
    const std::string name = p.substr(0, p.find(' '));
    FILE* f = s_fopen("SHARED.VMR", p.substr(p.find(' ') + 1).c_str());
    note(name + (f ? " in" : " refused"));
    if (!f) return;
    // The delay hands control to the other tasks while the file is still open, which is what lets
    // their opens meet this hold.
    wdelay(2000);
    note(name + " out");
    s_fclose(f);
}

int start(const char* param) { return newprocess(0, 0, holder, param); }

void readers_then_writer(char*) {
    start("R1 srb");
    start("R2 lrb");
    start("W swb");
}

TEST_F(SemaTasks, ReadersShareAndAWriterDoesNotWaitForThem) {
    run(readers_then_writer);
    EXPECT_LT(pos("R1 in"), pos("W in"));
    EXPECT_LT(pos("R2 in"), pos("W in"));
    // The writer getting in before either reader leaves proves that the holds overlap. The two
    // checks above would also pass if the writer had waited.
    EXPECT_LT(pos("W in"), pos("R1 out"));
    EXPECT_LT(pos("W in"), pos("R2 out"));
}

void writer_then_others(char*) {
    start("W swb");
    start("R srb");
    start("L lrb");
    start("A sab");
    start("W2 sw+b");
}

TEST_F(SemaTasks, ShortWriterMakesEveryOtherOpenWait) {
    run(writer_then_others);
    // Each waiter is compared with the writer's release alone. The order in which the waiters then
    // get in is left open.
    for (const char* other : {"R in", "L in", "A in", "W2 in"}) {
        SCOPED_TRACE(other);
        EXPECT_LT(pos("W out"), pos(other));
    }
}

void appender_then_reader(char*) {
    start("A sab");
    start("R srb");
}

TEST_F(SemaTasks, ReaderWaitsForAShortAppender) {
    run(appender_then_reader);
    EXPECT_LT(pos("A out"), pos("R in"));
}

// Tries each mode while another task holds the file long, and notes whether
// the open got the file, or was refused with filebusy set.
std::string g_hold;
// Task functions take just a char pointer, so the test passes the list of modes and the holder's
// mode through globals set before run.
std::vector<std::string> g_modes;

void contender(char*) {
    for (const auto& m : g_modes) {
        // Cleared before each attempt, so that "busy" can come from this open alone and not from
        // an earlier refusal.
        cursession()->filebusy = 0;
        FILE* f = s_fopen("shared.vmr", m.c_str());
        note(m + (f ? " ok" : cursession()->filebusy == 1 ? " busy" : " failed"));
        // A granted open is closed at once, so the next mode meets the long holder's hold and none
        // of the contender's own.
        if (f) s_fclose(f);
    }
    // The flag is not cleared by hand here. After the long-writer list its last value is 1, from
    // the refused "lw+b", so "other ok" also requires a successful open to set it back to 0.
    FILE* other = s_fopen("other.vmr", "swb");
    note(std::string("other ") + (other && cursession()->filebusy == 0 ? "ok" : "wrong"));
    s_fclose(other);
    note("C done");
}

void long_holder_and_contender(char*) {
    start(("H " + g_hold).c_str());
    // The contender needs TF_SESSION because it reads filebusy through cursession. It starts after
    // the holder so that the long hold is already in place.
    newprocess(TF_SESSION, 0, contender, nullptr);
}

TEST_F(SemaTasks, LongWriterRefusesEveryOtherOpenAtOnce) {
    g_hold = "lw+b";
    g_modes = {"srb", "lrb", "sab", "lab", "swb", "lw+b"};
    run(long_holder_and_contender);
    for (const auto& m : g_modes) EXPECT_TRUE(logged(m + " busy")) << m;
    EXPECT_TRUE(logged("other ok"));
    EXPECT_LT(pos("C done"), pos("H out"));   // refused at once, not after the holder
}

TEST_F(SemaTasks, LongAppenderRefusesAppendersAndWritersButNotReaders) {
    g_hold = "lab";
    g_modes = {"sab", "lab", "swb", "srb", "lrb"};
    run(long_holder_and_contender);
    for (const char* m : {"sab busy", "lab busy", "swb busy", "srb ok", "lrb ok"}) EXPECT_TRUE(logged(m)) << m;
    EXPECT_LT(pos("C done"), pos("H out"));
}

// ---- what a killed task leaves ---------------------------------------------------

int g_victim;
bool g_exists_after_kill;
int g_status_after_kill;
std::string g_trace_after_kill;

void hold_forever(char* param) {
    FILE* f = s_fopen("victim.vmr", param);
    // Any short mode, such as "swb", gets option 1, which has the file deleted if the task is
    // killed while holding it.
    if (param[0] == 's') s_fsetopt(f, 1);
    semalock("PurgeReorg");
    note("V in");
    // Ten minutes, far beyond the one second after which the task is killed. "V woke" in the log
    // would mean that the kill had not worked.
    wdelay(600000);
    note("V woke");
}

void kill_and_look(const char* file) {
    killtask(g_victim, 0);
    // The state is copied into globals right after the kill, since files, holds and the last trace
    // line may change while other tasks run on. The test checks the copies once run has returned.
    g_exists_after_kill = std::filesystem::exists(file);
    g_status_after_kill = s_status(file);
    g_trace_after_kill = lasttrace();
}

void kill_victim(char*) {
    g_victim = newprocess(0, 0, hold_forever, "swb");
    // The victim took "PurgeReorg", so the refusal also shows that lock names are compared without
    // regard to case.
    note(semalock("purgereorg") ? "lock taken" : "lock refused");
    semaunlock("purgereorg");                  // not ours: stays
    wdelay(1000);
    kill_and_look("victim.vmr");
    note(semalock("purgereorg") ? "lock taken" : "lock refused");
}

TEST_F(SemaTasks, KilledTaskDeletesItsOption1FileAndFreesItsLocks) {
    run(kill_victim);
    EXPECT_FALSE(g_exists_after_kill);
    EXPECT_EQ(g_status_after_kill, 0);
    // The whole log is compared, so an extra "V woke" would fail too. "V in" standing first shows
    // that the new task ran up to its delay before newprocess returned to its creator.
    EXPECT_EQ(g_log, (std::vector<std::string>{"V in", "lock refused", "lock taken"}));
}

void kill_victim_while_shared(char*) {
    start("R srb");                              // holds shared.vmr for 2 s
    g_victim = newprocess(0, 0, [](char*) {
        FILE* f = s_fopen("shared.vmr", "swb");  // a writer does not wait for the reader
        s_fsetopt(f, 1);
        note("V in");
        wdelay(600000);
    }, nullptr);
    kill_and_look("shared.vmr");
}

TEST_F(SemaTasks, KilledTaskGivesUpDeletingAFileStillHeldByOthers) {
    run(kill_victim_while_shared);               // returns: the erase did not spin
    EXPECT_TRUE(g_exists_after_kill);
    // The killed writer's hold would have given 3, so a status of 1 shows that it is gone while
    // the reader's remains.
    EXPECT_EQ(g_status_after_kill, 1);           // the reader's hold
    EXPECT_NE(g_trace_after_kill.find("s_erase: busy shared.vmr"), std::string::npos) << g_trace_after_kill;
    EXPECT_TRUE(logged("R out"));
}

void writer_killed_while_reader_waits(char*) {
    g_victim = newprocess(0, 0, [](char*) {
        FILE* f = s_fopen("shared.vmr", "swb");
        note(f ? "V in" : "V refused");
        wdelay(600000);
    }, nullptr);
    start("R srb");                              // waits for the short writer
    // Five seconds pass with the reader still waiting. It can log "R in" before the kill only if
    // it got past the writer's hold, which the order check would catch.
    wdelay(5000);
    // Noted before killtask, so that the marker precedes "R in" even if the reader runs as soon as
    // the hold is freed.
    note("kill");
    killtask(g_victim, 0);
}

TEST_F(SemaTasks, WaitingReaderGetsInWhenTheWriterIsKilled) {
    run(writer_killed_while_reader_waits);
    EXPECT_LT(pos("V in"), pos("kill"));
    EXPECT_LT(pos("kill"), pos("R in"));
}

// ---- waiting erase and rename -----------------------------------------------------

void erase_after_reader(char*) {
    // The reader must hold the file before the erase is tried. The erase names it "Shared.vmr", so
    // it also depends on the fold of names to find that hold.
    start("R srb");
    note(s_erase("Shared.vmr") == 0 ? "erased" : "not erased");
}

TEST_F(SemaTasks, EraseWaitsUntilTheFileIsReleased) {
    run(erase_after_reader);
    EXPECT_LT(pos("R out"), pos("erased"));
    EXPECT_FALSE(std::filesystem::exists("shared.vmr"));
}

void rename_onto_held_target(char*) {
    std::ofstream("new.vmr") << "new";
    start("R srb");
    note(s_rename("new.vmr", "shared.vmr") == 0 ? "renamed" : "not renamed");
}

TEST_F(SemaTasks, RenameWaitsUntilTheTargetIsReleased) {
    run(rename_onto_held_target);
    EXPECT_LT(pos("R out"), pos("renamed"));
    // The old content was "data", so "new" shows that the rename replaced the existing target.
    EXPECT_EQ(file("shared.vmr"), "new");
}

// ---- listing owners ----------------------------------------------------------------

void open_and_list(char*) {
    FILE* f = s_fopen("shared.vmr", "srb");
    // Listed while the file is still open, because closing it would remove the hold that the
    // listing is to show. Mode "srb" appears there as "Rd".
    openfilestatus();
    s_fclose(f);
}

TEST_F(SemaTasks, OpenFileListNamesTheOwnerTask) {
    run([](char*) {
        newprocess(0, 0, open_and_list, nullptr);
    });
    EXPECT_NE(output().find("  0  *   0   Rd    1  "), std::string::npos) << output();
    EXPECT_NE(output().find(" shared.vmr\n"), std::string::npos) << output();
}

} // namespace
} // namespace vm::test
