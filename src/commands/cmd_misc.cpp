// cmd_misc.cpp — small commands: SLEEP, CMDLIST, WALL, IMPDEL and the
// keywords that only swallow a line (transfer headers of other programs).
#include "commands/cmdtable.h"
#include "commands/output.h"
#include "commands/session.h"
#include "kernel/sema.h"
#include "kernel/task.h"

namespace vm {

void cmd_none(char*, int) {}

void cmd_sleep(char* args, int)
{
    if (args[0] < '0' || args[0] > '9') {
        putf("Syntax: SLEEP <seconds>\n");
        return;
    }
    long seconds = 0;
    for (const char* p = args; *p >= '0' && *p <= '9' && seconds < 100000; ++p)
        seconds = seconds * 10 + (*p - '0');
    flushout();
    for (long i = 0; i < seconds; ++i) wdelay(1000);
}

void cmd_cmdlist(char*, int)
{
    const char* const* words = cmdkeywords();
    for (int i = 0; words[i]; ++i) putf("(%2d) %s\n", i + 1, words[i]);
}

void cmd_wall(char* args, int)
{
    const session_t* s = cursession();
    if (!s) return;
    if (args[0]) mbtalk(s->usercall, "ALL", args);
    else putm(90);
}

void cmd_impdel(char*, int)
{
    const session_t* s = cursession();
    const tcb* t = curtcb();
    if (s && t && t->inkind == IO_FILE && s->infile >= 0) s_setopt(s->infile, 2);
}

} // namespace vm
