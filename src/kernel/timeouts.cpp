// Inactivity time-outs: warn a silent user, then end the session.
#include "commands/session.h"
#include "config/params.h"
#include "kernel/task_private.h"
#include "kernel/trace.h"
#include "kernel/systime.h"

#include <initializer_list>

namespace vm {

namespace {
std::int32_t utcnow() { return utctime(); }

bool job_in(int job, std::initializer_list<int> codes) {
    for (int c : codes)
        if (job == c) return true;
    return false;
}

// Forward links time out only while idle or between protocol phases; users
// only while idle at the prompt or typing a message.
bool exempt(const tcb* t) {
    if (t->state == EV_SLICE) return true;
    const session_t* s = t->session;
    if (!s) return false;
    if (s->sysop) return true;
    if (s->fwdmode) return !(job_in(s->job, {0, 1, 4, 6}) || (s->job >= 8 && s->job <= 13));
    return !job_in(s->job, {0, 13});
}
} // namespace

void timeout(int minutes) {
    tcb* t = K.curtcb;
    if (!t) return;
    // The times are kept as 16-bit products; beyond 546 minutes they would
    // wrap negative and kill at once, so longer time-outs are held at 546.
    if (minutes > 546) minutes = 546;
    if (minutes) {
        const std::int16_t kill = std::int16_t(minutes * 60);
        const std::int16_t warn = std::int16_t(minutes * 50);
        t->killtime = utcnow() + kill;
        t->warntime = utcnow() + warn;
    } else {
        t->killtime = t->warntime = 0;
    }
}

void test_killtime() {
    for (int i = 0; i < MAXTASKS; ++i) {
        tcb* t = K.slots[i];
        if (!t || exempt(t)) continue;
        const std::int32_t now = utcnow();
        if (par.timeoutwarning) {
            if (!t->warned && t->warntime && t->warntime <= now) {
                if (t->session) convin(i, t->session, "SYSTEM", "*** Timeout warning!\n", 0);
                t->warned = 1;
            } else if (t->warned && t->warntime > now) {
                t->warned = 0;
            }
        }
        if (t->killtime && t->killtime <= now) {
            trace(0, "timeout", "%s: \"%s\"", t->name, t->inputline);
            if (t->session) convin(i, t->session, "SYSTEM", "*** TIMEOUT\n", 0);
            wdelay(2409);
            if (K.slots[i] == t) killtask(i, 0);
        }
    }
}

} // namespace vm
