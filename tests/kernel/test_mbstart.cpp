// The mailbox start: its order, a fresh home directory made complete, the
// cleaning of "temp", the hourly box checks and the speed index.
#include "users/test_login_fixture.h"

#include "kernel/box.h"
#include "kernel/mbstart.h"
#include "kernel/standing.h"
#include "platform/clock.h"
#include "kernel/systime.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vm::test {
namespace {

namespace fs = std::filesystem;

// Runs the mailbox start and its helpers and checks the order of the steps, the files and
// directories left behind and the global state. Hooks replaced by calls to note append one line
// each to steps, with the files, tasks and ready flag found at that moment, so one vector shows
// both the order and what each step can rely on. The fixture empties steps beforehand and restores
// the hooks and mailbox_ready afterwards. The temp cleaning, the hourly checks and the speed index
// are called directly, without a full start.
std::vector<std::string> steps;

bool task_named(const char* name) {
    // tcbof can give null for a slot, so the pointer is tested before the name is read. The
    // comparison is exact, including case.
    for (int i = 0; i < MAXTASKS; ++i)
        if (tcbof(i) && std::string(tcbof(i)->name) == name) return true;
    return false;
}


// Each step notes itself and what is already there when it runs.
void note(const char* step) {
    std::string s = step;
    if (fs::exists("users4.vmr")) s += " users";
    if (fs::exists("init.vmr")) s += " params";
    if (task_named("logind")) s += " logind";
    if (task_named("crond")) s += " crond";
    if (mailbox_ready) s += " ready";
    steps.push_back(s);
}

// Ends both daemon tasks. It must be false before the start, or they would return at once and be
// missing from the later notes, and true at the end, or they would loop for ever.
bool daemons_end = false;
void daemon_task(char*) {
    while (!daemons_end) wdelay(100);
}

class MailboxStart : public LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        steps.clear();
        saved_ = mbstart_hooks;
        saved_standing_ = standing;
    }
    void TearDown() override {
        mbstart_hooks = saved_;
        standing = saved_standing_;
        // A successful start sets this flag; left standing, it would make note report "ready" from
        // the first step of a later test.
        mailbox_ready = false;
        LoginTest::TearDown();
    }
private:
    mbstart_hooks_t saved_;
    standing_hooks saved_standing_;
};

TEST_F(MailboxStart, OpensLoadsAndStartsInItsOrder) {
    mbstart_hooks.hadr_open = [] { note("hadr"); };
    mbstart_hooks.logind = daemon_task;
    mbstart_hooks.bidinit = [](int create) { note(create ? "bidinit 1" : "bidinit 0"); };
    mbstart_hooks.initfwdlist = [] { note("fwdlist"); };
    mbstart_hooks.crond = daemon_task;
    mbstart_hooks.readtree = [] { note("tree"); };
    mbstart_hooks.conv_load = [] { note("convert"); };
    mbstart_hooks.runutil_load = [] { note("runutil"); };
    daemons_end = false;
    run([](char*) {
        mbmainbegin();
        note("end");
        daemons_end = true;
    }, TF_SESSION);
    // The growing tails show the dependencies: "hadr" runs before the user file, the parameters
    // and the daemons exist, logind is up before the bid step, crond appears only after the
    // forward list, and the ready flag is set after the last hook.
    const std::vector<std::string> expect = {
        "hadr",
        "bidinit 1 users params logind",
        "fwdlist users params logind",
        "tree users params logind crond",
        "convert users params logind crond",
        "runutil users params logind crond",
        "end users params logind crond ready",
    };
    EXPECT_EQ(steps, expect);
    EXPECT_NE(starttime(), 0);
    EXPECT_NE(traced().find("#L Start: V1.07b3 DOS mem "), std::string::npos);
}

TEST_F(MailboxStart, StartsWithoutTheLaterSubsystems) {
    // No hook is set by this test; the start must still reach the ready flag and create the user
    // file.
    run([](char*) { mbmainbegin(); }, TF_SESSION);
    EXPECT_TRUE(mailbox_ready);
    EXPECT_TRUE(fs::exists("users4.vmr"));
}

// The whole box in a new home directory: desktop, standing tasks, the
// mailbox start, the console login of the sysop and his QUIT.
void stop_when_sysop_done() {
    // A sysop who has left looks the same here as one who has not started, so the first call must
    // come when the Sysop task already exists.
    if (!task_named("Sysop")) request_shutdown("test done");
}

TEST_F(MailboxStart, AFreshHomeBecomesCompleteAndTheSysopLogsIn) {
    // Empties the home the fixture prepared. Only "trace" is made again by hand, so the other
    // files and directories checked below have to come from the run itself.
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    fs::create_directory("trace");
    install_mailbox();
    standing.command = stop_when_sysop_done;
    // The whole dialogue is queued before run, which does not return until the box has shut down:
    // the call for the login, then QUIT, then the end of the line.
    script_feed(0, "dl9sys\rQUIT\r");
    script_hangup(0);
    run(desktop_task, TF_WINDOW);
    for (const char* f : {"init.vmr", "speech.vmr", "msg/messages.gb", "users4.vmr", "userh2.vmr"})
        EXPECT_TRUE(fs::is_regular_file(f)) << f;
    for (const char* d : {"log", "trace", "temp", "fwd", "fwd/export", "fwd/import", "msg", "fwd/fbb", "fwd/wlog"})
        EXPECT_TRUE(fs::is_directory(d)) << d;
    const std::string console = script_output(0);
    EXPECT_NE(console.find("login: "), std::string::npos);
    EXPECT_NE(console.find("Velomar V1.07b3 (DOS)"), std::string::npos);
    char path[40];
    // The name of the log book is derived from a time, here 1 January 2026 00:00 UTC; the login
    // must fall into the period of that book.
    logbookname(1767225600, path, sizeof path);
    const std::string book = file(path);
    ASSERT_NE(book.find("DL9SYS "), std::string::npos) << book;
    logentry e{};
    // The text runs from the call to the end of the book, so parse_logline may get further lines
    // after the one it is to read.
    const std::string line = book.substr(book.find("DL9SYS "));
    ASSERT_EQ(parse_logline(line.c_str(), e), 0);
    EXPECT_EQ(e.flag, 'S');
    EXPECT_NE(std::string(e.origin).find("via Console"), std::string::npos);
}

// ---- temp ---------------------------------------------------------------------------------

TEST_F(MailboxStart, EmptyTempdirTracesOnlyWhenItDeletedSomething) {
    // Without the directory there is nothing to delete: it is created, and no trace is written.
    fs::remove_all("temp");
    run([](char*) { emptytempdir(); });
    EXPECT_TRUE(fs::is_directory("temp"));
    EXPECT_EQ(count_of(traced(), "Cleaned temp directory"), 0);
    write_file("temp/a.imp", "x");
    write_file("temp/b.out", "y");
    fs::create_directory("temp/keep");
    run([](char*) { emptytempdir(); });
    EXPECT_FALSE(fs::exists("temp/a.imp"));
    EXPECT_FALSE(fs::exists("temp/b.out"));
    // Plain files go, but a subdirectory stays.
    EXPECT_TRUE(fs::is_directory("temp/keep"));
    EXPECT_EQ(count_of(traced(), "Cleaned temp directory"), 1);
}

// ---- hourly checks ---------------------------------------------------------------------------

struct check_case {
    const char* address;
    const char* trace;       // expected trace text, "" none
};

// A row with an empty trace text is an accepted address. The others lack the ".#" before the
// region, end in EURO instead of EU, or are empty; each must be traced and set par.disable.
const check_case check_cases[] = {
    {"DB0BOX.#BAY.DEU.EU", ""},
    {"CALL.#REGION.DEU.EU", ""},
    {"DB0BOX.BAY.DEU.EU", "no '.#'in boxaddress DB0BOX.BAY.DEU.EU"},
    {"DB0BOX.W.AUT.EU", "no '.#'in boxaddress DB0BOX.W.AUT.EU"},
    {"DB0BOX.#BAY.DEU.EURO", ".EURO in boxaddress DB0BOX.#BAY.DEU.EURO"},
    {"", "no valid H-boxaddress "},
};

TEST_F(MailboxStart, HourlyChecksDisableTheBoxForABadAddress) {
    for (const check_case& c : check_cases) {
        SCOPED_TRACE(c.address);
        // The trace file grows from run to run; without removing it, a message from an earlier row
        // could satisfy or spoil the check of this one.
        std::filesystem::remove("trace/syslog_r.vmr");
        std::snprintf(par.boxadress, sizeof par.boxadress, "%s", c.address);
        par.disable = 0;
        run([](char*) { boxchecks(); });
        if (c.trace[0]) {
            EXPECT_NE(traced().find(c.trace), std::string::npos) << traced();
            EXPECT_EQ(par.disable, 1);
        } else {
            EXPECT_EQ(traced().find("#S cron"), std::string::npos) << traced();
            EXPECT_EQ(par.disable, 0);
        }
    }
}

TEST_F(MailboxStart, AClockIn1990DisablesTheBoxEveryHour) {
    platform::set_virtual_clock(true, 631152000);   // 1 January 1990
    systime_reset();
    for (int hour = 0; hour < 2; ++hour) {
        // Cleared before each round, so the second 1 shows that the check disables the box again;
        // the two trace lines below show that it also reports again.
        par.disable = 0;
        run([](char*) { boxchecks(); });
        EXPECT_EQ(par.disable, 1);
    }
    EXPECT_EQ(count_of(traced(), "date setup incorrect"), 2);
}

std::string reorg_param;
void reorg_task(char* param) { reorg_param = param ? param : ""; }

TEST_F(MailboxStart, MissingCheckNumbersStartTheirRebuild) {
    mbstart_hooks.reorg = reorg_task;
    // A mark that reorg_task overwrites even when its parameter is null or empty, so finding
    // "none" afterwards proves that no rebuild ran.
    reorg_param = "none";
    run([](char*) { boxchecks(); });
    EXPECT_EQ(reorg_param, "none");            // no check list at all
    // An empty list is enough: what counts is that check.vmr exists while checknum.vmr does not.
    write_file("check.vmr", "");
    run([](char*) { boxchecks(); });
    EXPECT_EQ(reorg_param, "n");
    reorg_param = "none";
    write_file("checknum.vmr", "");
    run([](char*) { boxchecks(); });
    EXPECT_EQ(reorg_param, "none");
}

TEST_F(MailboxStart, DriveOfAPathThatDoesNotExistYetIsItsParents) {
    EXPECT_GT(drivefree("."), 0);
    // Only the signs are compared, since the free space itself may change between the two calls.
    EXPECT_EQ(drivefree("no/such/dir") > 0, drivefree(".") > 0);
}

// ---- speed index ---------------------------------------------------------------------------------

struct speed_case {
    long count;
    int ticks;
    long index;              // afterwards
};

// The rows build on one another, as the index is kept between them: 4000 leaves 5000 standing,
// 6000 replaces it, and 9000 is ignored because it took three ticks.
const speed_case speed_cases[] = {
    {5000, 2, 0},            // two ticks: not taken
    {5000, 0, 0},
    {5000, 1, 5000},
    {4000, 1, 5000},         // smaller: the largest stays
    {6000, 1, 6000},
    {9000, 3, 6000},
};

TEST(SpeedIndex, OnlyAOneTickMeasurementThatIsLargerCounts) {
    speedindex_reset();
    EXPECT_STREQ(cputext(), "CPU: ??");
    for (const speed_case& c : speed_cases) {
        SCOPED_TRACE(std::to_string(c.count) + "/" + std::to_string(c.ticks));
        EXPECT_EQ(speedindex_take(c.count, c.ticks), c.index);
    }
    const std::string text = cputext();
    EXPECT_EQ(text.rfind("CPU: 80", 0), 0u) << text;
    EXPECT_NE(text.find("86  Index: 6000"), std::string::npos) << text;
    speedindex_reset();
}

} // namespace
} // namespace vm::test
