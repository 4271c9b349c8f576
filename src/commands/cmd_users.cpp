// cmd_users.cpp — USERS and FINGER: one user's settings, the users logged in,
// or a search of the user database.
#include "commands/cmdoptions.h"
#include "commands/cmdtable.h"
#include "commands/dispatch.h"
#include "commands/session.h"
#include "kernel/callcheck.h"
#include "kernel/task.h"
#include "users/userdb.h"

#include <cstdio>
#include <cstring>

namespace vm {

namespace {

// 1 when the arguments are one valid call sign (upper-cased into call_r).
int singlecall(const char* args, char (&call_r)[8])
{
    if (std::strchr(args, ' ') || std::strlen(args) > 6) return 0;
    std::snprintf(call_r, sizeof call_r, "%s", args);
    return callcheck(call_r);
}

} // namespace

void cmd_users(char* args, int)
{
    session_t* s = cursession();
    if (!s) return;
    char call[8];
    if (!args[0]) {
        useractivity(1);
    } else if (args[0] == '*') {
        useractivity(2);
    } else if (singlecall(args, call)) {
        if (cmdhooks.showuser) cmdhooks.showuser(call, 0);
        else cmd_notyet("USERS <call>");
    } else {
        scanoptions(args);
        s->options = s->optset;
        usersearch(args);
    }
}

} // namespace vm
