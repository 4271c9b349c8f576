// Scheduling rules of the task kernel, driven by the virtual clock.
#include "kernel_fixture.h"

#include "commands/session.h"
#include "kernel/memory.h"

#include <cstring>
#include <vector>

namespace vm::test {
namespace {

using Scheduler = KernelTest;

// ---- wdelay rounding ------------------------------------------------------------
struct delay_case { unsigned ms; int ticks; };
// The division drops the remainder: 1000 / 55 is 18, plus 1 gives 19 ticks, while 109 ms still
// counts as one full tick plus 1.
constexpr delay_case delay_cases[] = {
    {0, 1}, {1, 1}, {54, 1},     // below one tick: until the next tick
    {55, 2}, {109, 2}, {110, 3}, // ms / 55 + 1
    {1000, 19},
};

// A task function only takes a char pointer, so the delay goes in and the measured ticks come out
// through globals.
unsigned g_ms;
int g_slept;
void sleeper(char*) {
    const std::uint16_t before = ticks();
    wdelay(g_ms);
    // The 16-bit counter may wrap during the sleep. The cast keeps the difference right: from
    // 65535 to 0 it is 1.
    g_slept = std::int16_t(ticks() - before);
}

TEST_F(Scheduler, WdelayRoundsToTicks) {
    for (const auto& c : delay_cases) {
        SCOPED_TRACE(c.ms);
        g_ms = c.ms;
        // A value no sleep can give, so a sleeper that never ran is noticed.
        g_slept = -1;
        run(sleeper);
        EXPECT_EQ(g_slept, c.ticks);
    }
}

// ---- time slice ----------------------------------------------------------------
int g_first, g_after_slice;
// wait_event gives 1 when it returns without a switch and 0 after one. The first yield makes sure
// the task starts on a fresh slice; without it the first EV_SLICE result would depend on how much
// time had already been used.
void slicer(char*) {
    wait_event(EV_YIELD);                 // freshly resumed
    g_first = wait_event(EV_SLICE);       // slice not used: returns at once
    platform::advance_ms(2 * 55);         // ran for two ticks
    g_after_slice = wait_event(EV_SLICE); // now it switches
}

TEST_F(Scheduler, SliceYieldsOnlyWhenUsedUp) {
    run(slicer);
    EXPECT_EQ(g_first, 1);
    EXPECT_EQ(g_after_slice, 0);
}

// ---- order of waiters ------------------------------------------------------------
std::vector<std::string> g_order;
// The name is recorded after the yield, so the list shows the order in which waiting tasks are
// resumed, not the order in which they were created.
void recorder(char* name) {
    wait_event(EV_YIELD);
    g_order.push_back(name);
}
void starter3(char*) {
    newprocess(0, 0, recorder, "A");
    newprocess(0, 0, recorder, "B");
    newprocess(0, 0, recorder, "C");
}

TEST_F(Scheduler, ReadyTasksRunOldestWaiterFirst) {
    g_order.clear();
    run(starter3);
    EXPECT_EQ(g_order, (std::vector<std::string>{"A", "B", "C"}));
}

// ---- newprocess ------------------------------------------------------------------
int g_child, g_locked_result;
// Room for the 15 characters a task name keeps and the closing zero.
char g_child_name[16];
void child(char* p) { strcpy(g_child_name, curtcb()->name); (void)p; }
// The same call is made unlocked and then under t_lock, where it must return 0 and create nothing.
// The lock is given back before the task ends.
void parent(char*) {
    g_child = newprocess(0, 0, child, "a-very-long-task-name");
    t_lock();
    g_locked_result = newprocess(0, 0, child, "x");
    t_unlock(1);
}

TEST_F(Scheduler, NewprocessNumbersNamesAndRefusesWhenLocked) {
    run(parent);
    // The parent sits in slot 0, so its first child gets number 1.
    EXPECT_EQ(g_child, 1);
    EXPECT_STREQ(g_child_name, "a-very-long-tas");   // first 15 characters
    EXPECT_EQ(g_locked_result, 0);
    EXPECT_EQ(newprocess(0, 0, child, "outside"), 0);  // no task is current
}

// ---- killtask --------------------------------------------------------------------
int g_self_kill, g_empty_kill, g_other_kill;
void victim_sleep(char*) { wdelay(60000); }
void killer(char*) {
    const int v = newprocess(0, 0, victim_sleep, "victim");
    // Gives the victim time to reach its own wdelay, since only a suspended task can be killed.
    wdelay(100);
    g_self_kill = killtask(tasknum(), 0);
    g_empty_kill = killtask(77, 0);
    g_other_kill = killtask(v, 0);
}

TEST_F(Scheduler, KilltaskOnlyKillsSuspendedTasks) {
    run(killer);
    EXPECT_EQ(g_self_kill, 0);
    EXPECT_EQ(g_empty_kill, 0);
    EXPECT_EQ(g_other_kill, 1);
    // Slot 1 was the victim's and is free again after the kill.
    EXPECT_EQ(tcbof(1), nullptr);
}

// ---- killing releases everything on the stack ------------------------------------
int g_destroyed;
// Counts destructor runs, which shows whether the stack of a killed task was really unwound.
struct counted {
    ~counted() { ++g_destroyed; }
};
// Calls itself down to depth 0 and sleeps there, so a start at 5 leaves six frames, each with one
// counted object and one heap string, on the stack at the moment of the kill.
void nested_sleep(int depth) {
    counted c;
    std::string heap(1000, 'x');   // heap memory owned by the stack frame
    if (depth) nested_sleep(depth - 1);
    else wdelay(60000);
}
void holder(char*) {
    t_malloc(100, "hold");
    nested_sleep(5);
}
void kill_holder(char*) {
    const int v = newprocess(0, 0, holder, "holder");
    wdelay(100);
    killtask(v, 0);
}

TEST_F(Scheduler, KilledTaskUnwindsItsStackAndFreesItsBlocks) {
    g_destroyed = 0;
    run(kill_holder);
    // One for each depth from 5 to 0.
    EXPECT_EQ(g_destroyed, 6);
    // The "hold" block was never freed by its task, so an empty table shows that the kill released
    // it.
    for (int i = 0; i < MAXBLOCKS; ++i) {
        memblock_info b{};
        EXPECT_EQ(memblock_at(i, b), 0) << "block " << i << " " << b.tag;
    }
}

// ---- t_exit ------------------------------------------------------------------------
int g_after_exit;
// The assignment behind t_exit must never run; the flag staying 0 proves that the call does not
// return.
void exiter(char*) {
    t_exit();
    g_after_exit = 1;
}
TEST_F(Scheduler, TexitEndsTheTask) {
    g_after_exit = 0;
    run(exiter);
    EXPECT_EQ(g_after_exit, 0);
    EXPECT_EQ(tcbof(0), nullptr);
}

// ---- clone -----------------------------------------------------------------------
char g_clone_call[7], g_fresh_call[7];
// The first letter of the parameter picks the target buffer. A "-" is stored when the task has no
// session at all, which keeps that case apart from a session with an empty call.
void read_call(char* which) {
    strcpy(which[0] == 'c' ? g_clone_call : g_fresh_call, cursession() ? cursession()->usercall : "-");
}
void session_parent(char*) {
    strcpy(cursession()->usercall, "DL1ABC");
    newprocess(TF_CLONE, 0, read_call, "clone");
}
void plain_parent(char*) { newprocess(TF_CLONE, 0, read_call, "fresh"); }

// The first creator has a session, and its call is copied to the clone. The second has none, yet
// its child still gets a session, an empty one: the result is "" and not "-".
TEST_F(Scheduler, CloneInheritsTheCreatorsSessionOnly) {
    run(session_parent, TF_SESSION);
    EXPECT_STREQ(g_clone_call, "DL1ABC");
    run(plain_parent);
    EXPECT_STREQ(g_fresh_call, "");   // fresh zeroed session
}

// ---- tasks full --------------------------------------------------------------------
void parked(char*) { wdelay(5000); }
int g_late;
// This task holds slot 0 and the loop takes the others. The last newprocess then finds no room and
// can only succeed after a parked task has finished its 5000 ms.
void fill_up(char*) {
    for (int i = 1; i < MAXTASKS; ++i) newprocess(0, 0, parked, nullptr);
    g_late = newprocess(0, 0, parked, nullptr);   // waits until a slot frees
}

TEST_F(Scheduler, TasksFullIsRetriedEveryRoundUntilASlotFrees) {
    g_late = 0;
    run(fill_up);
    EXPECT_GE(g_late, 1) << file("trace/syslog.vmr").substr(0, 2000);
    EXPECT_GE(count_of(file("trace/syslog.vmr"), "tasks full"), 1);
}

// ---- t_unlock without lock -----------------------------------------------------------
void unlocker(char*) { t_unlock(0); }
// The traced line holds the argument of t_unlock and the name of the calling task.
TEST_F(Scheduler, UnlockWithoutLockIsTraced) {
    run(unlocker);
    EXPECT_NE(file("trace/syslog.vmr").find("t_unlock: no lock 0 \"Test\""), std::string::npos);
}

// ---- keys -----------------------------------------------------------------------
std::uint16_t g_keys[3];
void key_reader(char*) {
    for (auto& k : g_keys) k = t_getkey();
}
// The pauses let the reader block on an empty ring before a key arrives. The last two keys are put
// without a pause between them, so the second must wait in the ring until the reader has taken the
// first.
void key_feeder(char*) {
    const int r = newprocess(0, 0, key_reader, "reader");
    wdelay(200);
    putkey(r, 0x1e61);
    wdelay(200);
    putkey(r, 0x3062);
    putkey(r, 0x2e63);
}
TEST_F(Scheduler, KeyWaitersWakeWhenTheirRingFills) {
    run(key_feeder);
    EXPECT_EQ(g_keys[0], 0x1e61);
    EXPECT_EQ(g_keys[1], 0x3062);
    EXPECT_EQ(g_keys[2], 0x2e63);
}

} // namespace
} // namespace vm::test
