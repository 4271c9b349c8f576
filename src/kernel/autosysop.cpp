// autosysop.cpp — matching the session against "asysop.vmr".
#include "kernel/autosysop.h"

#include "commands/session.h"
#include "config/params.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "kernel/uplink.h"

#include <cstring>
#include <strings.h>

namespace vm {

namespace {

// Decides whether the current task's session came in over a link listed in "asysop.vmr". After the
// early refusals, the lines are tested one by one until the first match. Call, uplink and downlink
// must all agree, ignoring case.
bool same(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

bool line_matches(const char* line, const session_t* s, const char* downlink) {
    char call[10], up[10], down[10];
    line = getword(line, call, 9);
    line = getword(line, up, 9);
    getword(line, down, 9);
    if (!call[0] || !up[0] || !down[0]) return false;
    if (!same(call, s->usercall)) return false;
    // "none" as uplink demands that the session's uplink is the box call itself; "none" as
    // downlink demands an empty one.
    bool up_ok = same(up, "none") ? same(s->uplink, par.boxcall) : same(s->uplink, up);
    bool down_ok = same(down, "none") ? !downlink[0] : same(downlink, down);
    return up_ok && down_ok;
}

} // namespace

int autosysop() {
    session_t* s = cursession();
    tcb* t = curtcb();
    if (!s || !t || !s->usercall[0]) return 0;
    if (network_session()) return 0;
    FILE* f = s_fopen("asysop.vmr", "lrt");
    if (!f) return 0;
    // One byte larger than the task's field and zero-filled, so the copy is terminated even when
    // the field is full.
    char downlink[sizeof t->downlink + 1] = {};
    std::memcpy(downlink, t->downlink, sizeof t->downlink);
    char line[128];
    int found = 0;
    while (!found && std::fgets(line, sizeof line, f)) {
        cut_lineend(line);
        found = line_matches(line, s, downlink);
        wait_event(EV_SLICE);
    }
    s_fclose(f);
    if (found) trace(0, "autosysop", "sysoplink for %s detected", s->usercall);
    return found;
}

} // namespace vm
