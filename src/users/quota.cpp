// quota.cpp — the daily transfer quota of a user session.
#include "users/userdb.h"

#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/task.h"

namespace vm {

// The bytes of the running session count together with what was used since
// the last day change.
int quotacheck() {
    const session_t* s = cursession();
    if (!par.userquota || !s || s->sysop || (s->user.status & US_NOQUOTA)) return 0;
    const long long used = (long long)s->user.quotaused + s->rxbytes + s->txbytes;
    if ((long long)par.userquota * 1000 >= used) return 0;
    putm(79, par.userquota);
    putm(80);
    return 1;
}

} // namespace vm
