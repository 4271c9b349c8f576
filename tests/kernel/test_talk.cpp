// Messages between sessions, inactivity time-outs, session lookup.
#include "kernel_fixture.h"

#include "commands/session.h"
#include "config/params.h"
#include "kernel/memory.h"
#include "kernel/monring.h"

#include <cstring>
#include <vector>

namespace vm::test {
namespace {

using Talk = KernelTest;

std::vector<int> g_results;
std::vector<std::string> g_texts;

void collect_queue() {
    g_texts.clear();
    // The texts are copied because the queue hangs on the listener's session, while the test looks
    // at them after the tasks have ended.
    for (convmsg_t* m = cursession()->talkqueue; m; m = m->next) g_texts.push_back(m->text);
}

void listener(char*) {
    strcpy(cursession()->usercall, "DL1ABC");
    // The listener stays alive for a second so that messages can pile up unread, and then collects
    // them all at once.
    wdelay(1000);
    collect_queue();
}

void queue_twenty(char*) {
    const int l = newprocess(TF_SESSION, 0, listener, "listener");
    // Gives the listener time to enter its call sign and reach its delay before the first message
    // is sent.
    wdelay(10);
    g_results.clear();
    for (int i = 0; i < 20; ++i)
        g_results.push_back(convin(l, tcbof(l)->session, "DB0XYZ", "hello", 1));
}

TEST_F(Talk, ConvinCountsAndDropsBeyondNineteen) {
    run(queue_twenty);
    ASSERT_EQ(g_results.size(), 20u);
    // The result is the queue length including the new message, so it runs from 1 to 19. The
    // twentieth call returns 20 although 19 are stored, so a positive result does not prove
    // delivery.
    for (int i = 0; i < 19; ++i) EXPECT_EQ(g_results[i], i + 1);
    EXPECT_EQ(g_results[19], 20);            // computed the same way, but dropped
    EXPECT_EQ(g_texts.size(), 19u);
    EXPECT_EQ(g_texts[0], "*DB0XYZ*: hello");
}

struct talk_case {
    std::string text;
    std::vector<std::string> pieces;
};

std::string g_talk_text;
void talker(char*) {
    newprocess(TF_SESSION, 0, listener, "listener");
    wdelay(10);
    mbtalk("db0xyz", "dl1abc", g_talk_text.c_str());
}

TEST_F(Talk, MbtalkCutsAtEightyCharacters) {
    const std::string eighty(80, 'a');
    const std::string nobl81(81, 'b');
    // 70 + 1 + 20 = 91 characters, too long for one piece. The cut falls on the blank, which is
    // dropped, so both words arrive whole.
    const std::string words = std::string(70, 'c') + " " + std::string(20, 'd');
    const talk_case cases[] = {
        {eighty, {"*DB0XYZ*:\n" + eighty}},
        {nobl81, {"*DB0XYZ*:\n" + std::string(79, 'b'), "b"}},   // the 80th is dropped
        {words, {"*DB0XYZ*:\n" + std::string(70, 'c'), std::string(20, 'd')}},
        {"short", {"*DB0XYZ*: short"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        g_talk_text = c.text;
        // Each run fills g_texts afresh, as collect_queue clears it first, so the comparison sees
        // the pieces of this case alone.
        run(talker);
        EXPECT_EQ(g_texts, c.pieces);
    }
}

// ---- time-outs ---------------------------------------------------------------

int g_warned_at, g_killed_at;
std::int32_t g_start;
void idle_user(char*) {
    strcpy(cursession()->usercall, "DL1ABC");
    // The 10 counts minutes: the kill is due after 600 seconds, and the warning 100 seconds
    // earlier.
    timeout(10);
    // Ten delays of 65 seconds make 650, so the task outlives the 600-second limit. If it ended by
    // itself, the time noted would miss the upper bound of 610.
    wdelay(65000);
    wdelay(65000);
    wdelay(65000);
    wdelay(65000);
    wdelay(65000);
    wdelay(65000);
    wdelay(65000);
    wdelay(65000);
    wdelay(65000);
    wdelay(65000);
}

void cron_like(char*) {
    g_start = std::int32_t(platform::wall_seconds());
    const int u = newprocess(TF_SESSION, 0, idle_user, "user");
    g_warned_at = g_killed_at = -1;
    // 400 rounds of 2.514 seconds cover about 1005 seconds, enough for both events. The loop stops
    // early once the task is gone and tcbof gives null.
    for (int i = 0; i < 400 && tcbof(u); ++i) {
        test_killtime();
        const int elapsed = int(platform::wall_seconds() - g_start);
        // tcbof is asked again because test_killtime may just have ended the task. The check for a
        // negative value keeps the first time seen.
        if (g_warned_at < 0 && tcbof(u) && tcbof(u)->warned) g_warned_at = elapsed;
        if (!tcbof(u)) g_killed_at = elapsed;
        wdelay(2514);
    }
}

TEST_F(Talk, TimeoutWarnsAfter500AndKillsAfter600Seconds) {
    par.timeoutwarning = 1;
    run(cron_like);
    // The checks run every 2.514 seconds, so an event is noticed somewhat late. The ten-second
    // window allows for that.
    EXPECT_GE(g_warned_at, 500);
    EXPECT_LT(g_warned_at, 510);
    EXPECT_GE(g_killed_at, 600);
    EXPECT_LT(g_killed_at, 610);
}

int g_warn_cleared;
void active_user(char*) {
    timeout(10);
    wdelay(60000);
    while (!curtcb()->warned) wdelay(1000);
    timeout(10);            // the user typed something: times renewed
    // Five seconds is longer than the 2514 ms between two checks, so test_killtime runs at least
    // once between the renewal and the look at the warning.
    wdelay(5000);
    // Saved while the task is still running, since its control block is not there to be read after
    // it ends.
    g_warn_cleared = curtcb()->warned == 0;
    timeout(0);
}
void cron_short(char*) {
    const int u = newprocess(TF_SESSION, 0, active_user, "user");
    for (int i = 0; i < 400 && tcbof(u); ++i) {
        test_killtime();
        wdelay(2514);
    }
}

TEST_F(Talk, RenewedTimesClearTheWarning) {
    par.timeoutwarning = 1;
    g_warn_cleared = 0;
    run(cron_short);
    EXPECT_EQ(g_warn_cleared, 1);
}

// ---- findsession -------------------------------------------------------------------
int g_found_any, g_found_job, g_counted;
void logged(char* job) {
    strcpy(cursession()->usercall, "DL1ABC");
    cursession()->job = std::int16_t(atoi(job));
    cursession()->countlogin = 1;
    wdelay(1000);
}
void finder(char*) {
    // Two sessions share one call and differ in job, 13 and 0. A search for job 14 therefore finds
    // none and gives 0, while the counting search gives 2.
    newprocess(TF_SESSION, 0, logged, "13");
    newprocess(TF_SESSION, 0, logged, "0");
    wdelay(10);
    g_found_any = findsession("DL1ABC", 0, 0);
    g_found_job = findsession("DL1ABC", 14, 0);
    g_counted = findsession("DL1ABC", 0, 1);
}

TEST_F(Talk, FindsessionByCallJobAndCount) {
    run(finder);
    EXPECT_EQ(g_found_any, 1);
    EXPECT_EQ(g_found_job, 0);
    EXPECT_EQ(g_counted, 2);
}

// ---- monitor -------------------------------------------------------------------

void chatter(char*) {
    // Lets the watcher get into monitor before the first character is put out.
    wdelay(300);
    for (const char* p = "hello\nworld"; *p; ++p) monitor_put(*p);
    // Keeps the task alive after its output, so that the text can be shown before the end is
    // reported.
    wdelay(600);
}
int g_refused_self, g_watched;
void watcher(char*) {
    const int c = newprocess(0, 0, chatter, "chatter");
    g_refused_self = monitor(tasknum(), 0);
    // Removes whatever the refused attempt printed, so that the checks see the output of the
    // second call.
    output().clear();
    g_watched = monitor(c, 0);
}

TEST_F(Talk, MonitorShowsTheWatchedOutputUntilTheTaskEnds) {
    run(watcher);
    EXPECT_EQ(g_refused_self, 0);
    EXPECT_EQ(g_watched, 1);
    const std::string& out = output();
    EXPECT_NE(out.find("Monitoring task 1 (chatter)."), std::string::npos);
    // The task wrote no newline after "world", so the one expected here is added by the monitor
    // before its closing message.
    EXPECT_NE(out.find("hello\nworld\n"), std::string::npos);
    EXPECT_NE(out.find("The task has ended."), std::string::npos);
}

} // namespace
} // namespace vm::test
