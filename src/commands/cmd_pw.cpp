// cmd_pw.cpp — proving a password: PW (the user's password under USERPW 3,
// else as SYSOP), SYSOP (the sysop challenge, or "SYSOP O" to drop the
// rights), PRIV (the code of "pwlist.vmr"), MD2 and MD5.
#include "commands/cmdtable.h"
#include "commands/dispatch.h"
#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "users/login.h"

namespace vm {

namespace {

constexpr int PWTYPE_INACTIVE = 100;

// The user's own challenge, by his login password type; -1 when the
// challenge of that type is not available.
int userchallenge(const session_t* s)
{
    const char* pw = s->user.password;
    switch (s->user.loginpwtype) {
    case 0: return login_hooks.fivechallenge ? login_hooks.fivechallenge(pw) : -1;
    case 1: return login_hooks.mdchallenge ? login_hooks.mdchallenge(2, pw) : -1;
    case 2: return login_hooks.mdchallenge ? login_hooks.mdchallenge(5, pw) : -1;
    default: return -1;
    }
}

} // namespace

void cmd_sysop(char* args, int)
{
    session_t* s = cursession();
    if (!s) return;
    if (args[0] == 'o' || args[0] == 'O') {
        s->sysop = 0;
        return;
    }
    if (login_hooks.sysopchallenge) login_hooks.sysopchallenge();
    else cmd_notyet("SYSOP");
}

void cmd_pw(char* args, int cmd)
{
    session_t* s = cursession();
    if (!s) return;
    if (par.userpw == 3) {
        const bool haspw = std::uint8_t(s->user.password[0]) > 1;
        if (haspw && s->user.loginpwtype != PWTYPE_INACTIVE) {
            putf("\n");
            const int ok = userchallenge(s);
            if (ok < 0) return cmd_notyet("PW");
            if (!ok) pwlog(s->usercall, s->uplink, "userpw failure");
            s->pwok = std::uint8_t(ok);
            return;
        }
        if (!haspw && !s->sysop) {
            readtext("pwonly");
            return;
        }
    }
    cmd_sysop(args, cmd);
}

void cmd_priv(char* args, int)
{
    session_t* s = cursession();
    if (!s) return;
    if (!cmdhooks.privcheck) return cmd_notyet("PRIV");
    if (cmdhooks.privcheck(args, "pwlist.vmr")) {
        s->sysop = 1;
        cmdlog("******** PRIV ok");
        pwlog(s->usercall, s->uplink, "sysop priv ok");
        hddcheck();
    } else {
        putf("Login: %s\n", datestr(s->logintime, 10));
    }
}

void cmd_md(char*, int cmd)
{
    if (!login_hooks.sysopmdchallenge) return cmd_notyet(cmdkeyword(cmd));
    login_hooks.sysopmdchallenge(cmd == C_MD2 ? 2 : 5);
}

} // namespace vm
