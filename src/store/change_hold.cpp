// change_hold.cpp — the sysop's HOLD: a message is held by setting its hold
// flag to 'X'; released (option U) it is routed again and queued only to
// the partners whose queues already held it.
#include "store/read.h"

#include "commands/cmdoptions.h"
#include "commands/session.h"
#include "kernel/task.h"
#include "store/mailfile.h"
#include "store/store_hooks.h"

namespace vm {

int mbhold()
{
    setfuncname("mbhold");
    session_t* s = cursession();
    if (!s || !s->filename[0] || !parse_headerline()) return 0;
    const bool release = (s->optset & optbit('U')) != 0;
    const char hold = s->msgflags[0];
    if (hold == '!' && !release) {
        s->msgflags[0] = 'X';
    } else if (hold != '!' && release) {
        s->msgflags[0] = '!';
        call_weiterleiten(0, "");
        if (store_hooks.add_fwdfile) store_hooks.add_fwdfile("", 0, 1);
    } else {
        return 0;
    }
    writemailflags();
    return 1;
}

} // namespace vm
