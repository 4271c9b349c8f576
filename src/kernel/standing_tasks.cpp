// Task 0 "Desktop" and the standing tasks it starts. The console desktop, the
// layer-2 monitor and the sysop session replace the thin versions here through
// hooks as those subsystems arrive.
#include "config/params.h"
#include "kernel/box.h"
#include "kernel/hooks.h"
#include "kernel/memory.h"
#include "kernel/standing.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <sys/stat.h>

namespace vm {

standing_hooks standing;

namespace {
const char* const box_dirs[] = {"log", "trace", "temp", "fwd", "fwd/export", "fwd/import",
                                "msg", "fwd/fbb", "fwd/wlog"};

// Without a layer-2 service there is no login daemon to end the sessions, so
// the Monitor task carries out the last shutdown steps itself.
void monitor_task(char*) {
    setfuncname("monitor");
    while (!box.shutdown_req) wdelay(500);
    mbtalk("SYSTEM", "ALL", "Mailbox shutdown.");
    wdelay(447);
    wdelay(347);
    box.stop = true;
}

void sysop_task(char*) {
    setfuncname("sysop");
    while (!box.shutdown_req) wdelay(500);
}

void desktop_checks(unsigned pass) {
    if (pass % 51 == 0) {
        // No power-failure line on this platform: USVSENSE is kept, nothing is read.
        if (heapcheck() < 0) trace(4, "desktop", "heap corrupted");
    }
}
} // namespace

void makeboxdirs() {
    for (const char* d : box_dirs) mkdir(d, 0755);
}

void desktop_task(char*) {
    setfuncname("desktop");
    makeboxdirs();
    par.tracelevel = 0;
    newprocess(TF_WINDOW, 0, standing.monitor ? standing.monitor : monitor_task, "Monitor");
    newprocess(TF_WINDOW, 0, standing.console ? standing.console : console_task, "Console");
    newprocess(TF_SESSION | TF_WINDOW | TF_FOCUS, 0, standing.sysop ? standing.sysop : sysop_task, "Sysop");
    if (standing.start) standing.start();
    unsigned pass = 0;
    while (!box.shutdown_req) {
        wdelay(146);
        if (standing.command) standing.command();
        desktop_checks(++pass);
    }
}

} // namespace vm
