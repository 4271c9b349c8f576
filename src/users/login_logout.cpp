// login_logout.cpp — the end of a session: counters into the user record, the
// logbook line, and the kernel's logout hook for killed sessions.
#include "users/login.h"

#include "commands/output.h"
#include "commands/session.h"
#include "kernel/hooks.h"
#include "kernel/sema.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "users/userdb.h"

#include <cstdio>
#include <cstring>

namespace vm {

namespace {

bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The box's own sessions leave no logbook line; the uplink text alone does
// not make a session one of them.
bool writes_logbook(const session_t* s) {
    if (session_origin() != login_origin::internal) return true;
    return !(is(s->uplink, "Import") || is(s->uplink, "Mailsv") || is(s->uplink, "Pocsag"));
}

void store_counters(session_t* s, int how) {
    FILE* f = s_fopen("users4.vmr", "srb");
    if (!f) {
        trace(2, "mblogout", "no access to userfile");
        return;
    }
    s_fclose(f);
    user_t& u = s->user;
    if (!loaduser(s->usercall, &u, 0)) {
        trace(2, "mblogout", "no user %s", s->usercall);
        return;
    }
    u.quotaused += std::uint32_t(s->rxbytes) + std::uint32_t(s->txbytes);
    u.lastlogin = s->logintime;
    saveuser(&u);
    if (how == LO_LOGOUT && !s->fwdmode) {
        readtext("qtext");
        flushout();
    }
    if (writes_logbook(s)) logbuch();
}

const char* how_text(int how, bool forward) {
    if (how == LO_KILL) return forward ? "kill" : "(kill)";
    if (how == LO_DISC) return forward ? "disconnect" : "(disc)";
    return forward ? "logout" : "(logout)";
}

void logout_hook(int reason) { mblogout(reason); }

} // namespace

void mblogout(int how) {
    setfuncname("mblogout");
    session_t* s = cursession();
    if (!s || !s->usercall[0] || !s->logintime) return;
    store_counters(s, how);
    if (s->sysop && !is(s->uplink, "POP3") && !is(s->uplink, "SMTP")) cmdlog("******** Logout");
    if (s->fwdmode) {
        char line[24];
        std::snprintf(line, sizeof line, "---- %s", how_text(how, true));
        if (login_hooks.fwdtrace) login_hooks.fwdtrace(line);
    } else {
        wdelay(246);
    }
    trace(0, "mblogout", "%s %s", s->usercall, how_text(how, false));
    s->usercall[0] = 0;
    s->board[0] = 0;
    if (tcb* t = curtcb()) t->cputicks = 0;
}

void install_login() { hooks.logout = logout_hook; }

} // namespace vm
