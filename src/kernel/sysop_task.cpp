// sysop_task.cpp — the "Sysop" task: it starts the mailbox once and then
// serves the console with the login prompt, one session after the other.
#include "kernel/mbstart.h"

#include "commands/dispatch.h"
#include "commands/output.h"
#include "commands/session.h"
#include "kernel/box.h"
#include "kernel/helper_hooks.h"
#include "kernel/standing.h"
#include "kernel/task.h"
#include "users/login.h"

namespace vm {

void sysop_task(char*) {
    setfuncname("sysop");
    putf("\n");
    mbmainbegin();
    while (!box.shutdown_req) {
        char call[LOGINBUF];
        if (getlogin(call)) userlogin(call, "Console", "", login_origin::console);
        if (session_t* s = cursession()) s->quit = 0;
    }
}

void install_mailbox() {
    standing.sysop = sysop_task;
    if (!standing.start) standing.start = speedindex_measure;
    helper_hooks.starttime = starttime;
    cmdhooks.cputext = cputext;
    install_login();
}

} // namespace vm
