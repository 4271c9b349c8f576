// login.cpp — the entry of every session: which kind of login the called call
// asks for, the DISABLE/SFONLY gate, and the run of the session between login
// and logout.
#include "users/login.h"

#include "commands/dispatch.h"
#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/callcheck.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "kernel/trace.h"


#include <cstdio>
#include <cstring>
#include <strings.h>

namespace vm {

login_hooks_t login_hooks;

namespace {

constexpr int LANG_INVALID = -1;

// The origin of each task's current login; written by mblogin, read by the
// logout of the same task.
login_origin origins[MAXTASKS] = {};

void copycut(char* to, unsigned size, const char* from) {
    std::snprintf(to, size, "%s", from ? from : "");
}

int isfwdpartner(const char* call) {
    return login_hooks.isfwdpartner ? login_hooks.isfwdpartner(call) : 0;
}

// Login kind from the call that was connected to; -1 = no login on it.
int loginkind(const char* calledcall) {
    if (!calledcall[0] || !strcmp(calledcall, par.mycall[0]) || !strcmp(calledcall, par.mycall[3]))
        return LK_NORMAL;
    if (!strcmp(calledcall, par.mycall[1])) return LK_FWDCALL;
    if (par.sfonly) return -1;
    if (!strcmp(calledcall, par.mycall[2])) return LK_USERONLY;
    return -1;
}

int sysop_by_challenge(const char* line) {
    if (!strncasecmp(line, "pw", 2) || !strncasecmp(line, "sy", 2))
        return login_hooks.sysopchallenge ? login_hooks.sysopchallenge() : 0;
    if (!strncasecmp(line, "md2", 3))
        return login_hooks.sysopmdchallenge ? login_hooks.sysopmdchallenge(2) : 0;
    if (!strncasecmp(line, "md5", 3))
        return login_hooks.sysopmdchallenge ? login_hooks.sysopmdchallenge(5) : 0;
    return 0;
}

} // namespace

void set_session_origin(login_origin origin) {
    tcb* t = curtcb();
    if (t && t->tid < MAXTASKS) origins[t->tid] = origin;
}

// The box's own sessions: the uplink text only names which one, the origin
// given by the code that started the session decides. A task on a link
// channel or with a remote host is never one of them.
int trusted_origin(login_origin origin, const char* uplink) {
    const tcb* t = curtcb();
    const session_t* s = cursession();
    if (!t || !s || !uplink || t->channel || s->peerhost[0]) return 0;
    if (origin == login_origin::console) return !strcmp(uplink, "Console");
    if (origin == login_origin::internal)
        return !strcmp(uplink, "Import") || !strcmp(uplink, "Mailsv") || !strcmp(uplink, "Pocsag");
    return 0;
}

login_origin session_origin() {
    tcb* t = curtcb();
    if (!t || t->tid >= MAXTASKS) return login_origin::link;
    return origins[t->tid];
}

int disablecheck(const char* call, const char* uplink, login_origin origin) {
    setfuncname("disablecheck");
    // An import of the box passes; so does the console, where the sysop must
    // be able to get in to find and clear what disabled the box.
    const bool own = trusted_origin(origin, uplink) && (!strcmp(uplink, "Import") || !strcmp(uplink, "Console"));
    if ((!par.disable || own) && (!par.sfonly || own || isfwdpartner(call))) return 1;
    putm(73, par.boxcall);
    if (session_t* s = cursession()) s->langgen = LANG_INVALID;
    if (!strcasecmp(call, par.sysopcall)) return 1;
    char line[84];
    if (!inputline(line, 80, 1)) line[0] = 0;
    return sysop_by_challenge(line) ? 1 : 0;
}

int userlogin(const char* call, const char* uplink, const char* calledcall, login_origin origin) {
    setfuncname("userlogin");
    session_t* s = cursession();
    if (!s || !call) return 0;
    if (!uplink) uplink = "";
    copycut(s->calledcall, sizeof s->calledcall, calledcall);
    strupr_ascii(s->calledcall);
    copycut(s->user.speech, sizeof s->user.speech, speechofcall(call));
    s->langgen = LANG_INVALID;

    if (!disablecheck(call, uplink, origin)) return 0;
    char checked[LOGINBUF];
    copycut(checked, sizeof checked, call);
    if (!callcheck(checked)) return 0;
    const int kind = loginkind(s->calledcall);
    if (kind < 0) return 0;

    mblogin(checked, kind, uplink, origin);
    if (!s->usercall[0]) return 0;
    if (s->fwdmode) {
        if (login_hooks.fwdloop) login_hooks.fwdloop();
    } else {
        mbcommandloop(1);
    }
    mblogout(LO_LOGOUT);
    return 1;
}

} // namespace vm
