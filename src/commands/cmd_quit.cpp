// cmd_quit.cpp — leaving the box (QUIT, EXIT, LOGOUT, BYE) and storing the
// check and quit times (CT, QT). The logout itself follows the command loop.
#include "commands/cmdtable.h"
#include "commands/output.h"
#include "commands/session.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "users/userdb.h"

namespace vm {

namespace {

// The stored record may have changed meanwhile (another session of the same
// call, a sysop edit), so the times go into a fresh copy of it.
void reload(session_t* s)
{
    user_t fresh{};
    if (loaduser(s->usercall, &fresh, 0)) s->user = fresh;
}

void store_quittime(session_t* s)
{
    reload(s);
    s->user.checktime = s->newcheck;
    s->user.quittime = utctime();
    saveuser(&s->user);
}

} // namespace

void cmd_quit(char*, int cmd)
{
    session_t* s = cursession();
    if (!s) return;
    store_quittime(s);
    s->quit = cmd == C_QUIT ? 2 : 1;
}

void cmd_bye(char*, int)
{
    if (session_t* s = cursession()) s->quit = 1;
}

void cmd_ct(char*, int)
{
    session_t* s = cursession();
    if (!s) return;
    const std::int32_t now = utctime();
    reload(s);
    s->user.checktime = now;
    s->newcheck = now;
    saveuser(&s->user);
    putf("Last D N (CHECK) is set to:       %s\n", datestr(now, 12));
}

void cmd_qt(char*, int)
{
    session_t* s = cursession();
    if (!s) return;
    store_quittime(s);
    putf("Last QUIT is set to current time: %s\n", datestr(s->user.quittime, 12));
}

} // namespace vm
