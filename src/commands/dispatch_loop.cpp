// dispatch_loop.cpp — the command loop of a logged-in session: prompt, read a
// line, run its ';'-separated commands, deliver talk messages while idle.
#include "commands/dispatch.h"

#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/makro.h"
#include "kernel/strutil.h"
#include "kernel/task.h"

#include <cstring>

namespace vm {

namespace {

// Runs a session from prompt to prompt until quit is set or the bad-command score passes its
// limit. mbcommandloop polls for input, passes each line through runline to mbcommand, and while
// nothing is typed delivers talk messages or sleeps. The job field is J_CMD while a line runs and
// J_IDLE otherwise.
void showprompt(const session_t* s)
{
    putlf();
    if (s->user.helplevel) putm(91);
    char prompt[MAKROLEN];
    expandmakro(s->user.prompt[0] ? s->user.prompt : par.defprompt, prompt);
    putstr(prompt);
    flushout();
}

void runline(char* line)
{
    if (!std::strchr(line, ';')) {
        mbcommand(line, 1);
        return;
    }
    for (char* part = line; part;) {
        // The next part is found before this one runs. "a;;b" gives an empty middle part, which
        // mbcommand charges one point.
        char* next = cut_at(part, ';');
        mbcommand(part, 1);
        part = next ? next + 1 : nullptr;
    }
}

bool echoing(const session_t* s)
{
    const tcb* t = curtcb();
    return s->user.echo && t && t->inkind == IO_LINK;
}

} // namespace

void mbcommandloop(int prompt)
{
    setfuncname("mbcommandloop");
    session_t* s = cursession();
    if (!s) return;
    s->job = J_IDLE;
    while (!s->quit) {
        if (prompt) showprompt(s);
        if (inputstatus()) {
            char line[LOOPLINE + 2];
            if (inputline(line, LOOPLINE, 1)) {
                s->job = J_CMD;
                rtrim(line);
                runline(line);
            }
            s->job = J_IDLE;
            // Option C lasts for one input line; setoptions never clears the flag itself.
            s->nopaging = 0;
            timeout(par.usrtimeout);
            wait_event(EV_SLICE);
            // Lines already typed ahead suppress the prompt, unless the session echoes its input.
            prompt = !inputstatus() || echoing(s);
        } else if (cmdhooks.talkdeliver && cmdhooks.talkdeliver(1)) {
            prompt = 1;
        } else {
            wdelay(235);
            prompt = 0;
        }
        // Six unknown commands in a row score 30 and are tolerated; the seventh makes 35 and ends
        // the loop.
        if (s->errcount > MAXERRCOUNT) break;
    }
}

} // namespace vm
