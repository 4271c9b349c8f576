// dispatch_restrict.cpp — the four restriction sets of the dispatcher, checked
// in this order; the first that refuses decides.
#include "commands/cmdtable.h"
#include "commands/dispatch.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/task.h"

#include <algorithm>
#include <initializer_list>

namespace vm {

namespace {

using set_t = std::initializer_list<int>;

const set_t restricted_user = {C_WALL, C_TRANSFER, C_CP};

// Consulted only while the session's job is J_TELL; a command absent from this list is not refused
// by that test.
const set_t tell_mode = {
    C_SEND, C_SA, C_SB, C_SP, C_TALK, C_WRITE, C_WALL, C_TRANSFER, C_REPLY, C_HELP, C_QMARK,
    C_QUIT, C_CT, C_QT, C_BYE, C_MSG, C_MYBBS, C_NEXT, C_NH, C_CONVERS, C_CHAT, C_PW, C_SYSOP,
    C_PRIV, C_PURGE, C_NAME, C_EXIT, C_FWDMODE, C_SLEEP, C_MAN, C_COMMENT, C_FOLLOWUP,
    C_LOGOUT, C_CP, C_MD2, C_MD5, C_IMPDEL};

const set_t convers_mode = {C_TALK, C_WRITE, C_WALL, C_QUIT, C_CT, C_QT, C_BYE, C_MSG,
                            C_CONVERS, C_CHAT, C_PW, C_PRIV, C_EXIT, C_LOGOUT, C_MD2, C_MD5};

// The password test looks only at these commands; everything else runs without one.
const set_t needs_password = {C_SEND, C_SA, C_SB, C_SP, C_ERASE, C_TRANSFER, C_REPLY,
                              C_UNERASE, C_SYSOP, C_PRIV, C_PURGE, C_COMMENT, C_FOLLOWUP,
                              C_CP, C_MD2, C_MD5};

bool in(const set_t& set, int cmd)
{
    return std::find(set.begin(), set.end(), cmd) != set.end();
}

} // namespace

int restriction(int cmd)
{
    // Without a session, or for C_NONE, there is nothing to judge, so the answer is 0, meaning no
    // refusal.
    const session_t* s = cursession();
    if (!s || cmd == C_NONE) return 0;
    if ((s->user.status & US_RESTRICTED) && in(restricted_user, cmd)) return 81;
    // The job tests come before the password test, so C_SEND under J_TELL yields 81 even when the
    // password is also missing and 167 would apply.
    if (s->job == J_TELL && in(tell_mode, cmd)) return 81;
    if (s->job == J_CONVERS && in(convers_mode, cmd)) return 81;
    // Four conditions must hold together: userpw is at least 2, pwok is unset, the user is not
    // sysop, and the command is listed. With userpw at 0 or 1 this never refuses.
    if (par.userpw >= 2 && !s->pwok && !s->sysop && in(needs_password, cmd)) return 167;
    return 0;
}

} // namespace vm
