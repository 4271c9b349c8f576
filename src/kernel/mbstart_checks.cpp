// mbstart_checks.cpp — the hourly box checks: a box short of disk space, with
// a malformed address or a clock in the past refuses damaging work (DISABLE).
#include "kernel/mbstart.h"

#include "config/params.h"
#include "kernel/callcheck.h"
#include "kernel/fileutil.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cstring>
#include <sys/stat.h>

namespace vm {

namespace {

constexpr long HOME_MIN_KB = 1000;
constexpr long USER_MIN_KB = 500;
constexpr long INFO_MIN_KB = 1000;
constexpr std::int32_t CLOCK_PLAUSIBLE = 842639000;   // a date the box cannot predate

bool exists(const char* path) {
    struct stat st{};
    return stat(path, &st) == 0;
}

// Only sets the flag. Nothing in these checks clears it, so a later round that passes leaves
// DISABLE on.
void fail() { par.disable = 1; }

void check_disks() {
    if (drivefree(".") < HOME_MIN_KB) {
        // Reported only while the box is still enabled, which avoids the same message every hour.
        // The checks go on after a failure, so one round can report several causes.
        if (!par.disable) trace(2, "vmr home", "disk full");
        fail();
    }
    if (drivefree(par.userpath) < USER_MIN_KB) {
        trace(2, "user path", "disk full");
        fail();
    }
    if (drivefree(par.infopath) < INFO_MIN_KB) {
        trace(2, "info path", "disk full");
        fail();
    }
}

void check_address() {
    const char* a = par.boxadress;
    if (!hadrcheck(a)) {
        trace(2, "cron", "no valid H-boxaddress %s", a);
        fail();
    }
    // An address with .DEU or .AUT also needs a part starting with ".#": "X.DEU.EU" fails here,
    // "X.#Y.DEU.EU" passes.
    if ((std::strstr(a, ".DEU") || std::strstr(a, ".AUT")) && !std::strstr(a, ".#")) {
        trace(2, "cron", "no '.#'in boxaddress %s", a);
        fail();
    }
    // Matches anywhere in the address, so ".EUROPE" is refused too, while ".EU" passes.
    if (std::strstr(a, ".EURO")) {
        trace(2, "cron", ".EURO in boxaddress %s", a);
        fail();
    }
}

} // namespace

void boxchecks() {
    setfuncname("boxchecks");
    check_disks();
    check_address();
    if (utctime() < CLOCK_PLAUSIBLE) {
        trace(2, "cron", "date setup incorrect");
        fail();
    }
    // The job starts only when check.vmr exists without checknum.vmr; a box with neither file has
    // nothing to renumber from and is left alone.
    if (!exists("checknum.vmr") && exists("check.vmr") && mbstart_hooks.reorg)
        newprocess(TF_SESSION | TF_CRON, 0, mbstart_hooks.reorg, "n");
}

} // namespace vm
