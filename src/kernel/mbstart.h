// mbstart.h — the mailbox start run once by the "Sysop" task, the checks that
// keep the box from damaging its data (run every hour by the cron daemon),
// operating-system commands for a session, and the processor speed index.
#pragma once

#include "kernel/task.h"

#include <cstdint>

namespace vm {

// False until mbmainbegin has loaded everything; the login daemon accepts no
// link before (it starts early, ahead of the user database and the board tree).
extern bool mailbox_ready;

// The steps of the mailbox start owned by later Parts. A null hook skips its
// step; a null task function starts no task.
struct mbstart_hooks_t {
    void (*hadr_open)() = nullptr;       // H-address database
    task_fn logind = nullptr;            // login daemon "logind"
    void (*bidinit)(int create) = nullptr;
    void (*initfwdlist)() = nullptr;     // forward partner configuration
    task_fn crond = nullptr;             // cron daemon "crond"
    void (*readtree)() = nullptr;        // board tree from INFOPATH
    void (*conv_load)() = nullptr;       // board-name conversions
    void (*runutil_load)() = nullptr;    // run-utility table
    task_fn reorg = nullptr;             // reorganisation job, parameter: its letters
};

extern mbstart_hooks_t mbstart_hooks;

void mbmainbegin();
void emptytempdir();
std::int32_t starttime();        // UTC seconds at the end of mbmainbegin, 0 before

// Hourly box checks: disk space, box address, clock; a failed check sets DISABLE.
void boxchecks();

// Free kilobytes of the drive a path lies on: the path itself, or its nearest
// existing parent (a configured directory that does not exist yet still has a drive).
long drivefree(const char* path);

// Processor speed index: measured by the desktop start and the cron daemon.
void speedindex_measure();
long speedindex();
// The rule of one measurement: count becomes the index only when exactly one
// tick passed and it is larger than the index so far. Returns the index.
long speedindex_take(long count, int ticks_passed);
void speedindex_reset();         // tests
// "CPU: ??" before the first measurement, else "CPU: %s  Index: %ld". Static.
const char* cputext();

// Runs an operating-system command for the current task and returns its exit
// status (-1 when it could not be started). The command text is split into
// words and run directly, never through a shell, so ';', '|', '$(...)' and the
// like are plain characters of the arguments. Mode 1 (interactive) is refused;
// other modes send the output and then the error output to the user when the
// command succeeded. The task waits without holding up the box.
int dosshell(const char* command, int mode);

// The "Sysop" task: mailbox start, then the console login loop.
void sysop_task(char* param);

// Installs the mailbox into the kernel: the "Sysop" task, the desktop start
// (speed index), the logout hook, the start time and the VERSION processor
// line. Call before maintask().
void install_mailbox();

} // namespace vm
