// dispatch.cpp — one command line: cut, repeat, log, look up, restrict, run.
#include "commands/dispatch.h"

#include "commands/cmdtable.h"
#include "commands/keyword.h"
#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cstdio>
#include <cstring>

namespace vm {

// Carries one input line from raw text to a handler. mbcommand cuts it, swaps a cursor-up key for
// the stored command, records a masked copy, looks up the first word and asks restriction before
// running anything. Words outside the table go to the hooks or box parameters. Failures add to the
// session's errcount, which the command loop reads; a command carried out resets it to 0.
cmd_hooks_t cmdhooks;

namespace {

constexpr char CURSOR_UP[] = "\x1b[A";

bool lf_off(const session_t* s)
{
    return s->user.lf == 6;   // lf -1 is stored as 6
}

void newline(const session_t* s)
{
    if (!lf_off(s)) putf("\n");
}

void penalty(session_t* s, int points)
{
    // The sum is formed as int and capped because errcount holds 8 bits: 253 + 5 would wrap to 2,
    // but stays at 255.
    const int n = s->errcount + points;
    s->errcount = std::uint8_t(n > 255 ? 255 : n);
}

void unknown(session_t* s, const char* line)
{
    putm(81, line);
    if (s->user.helplevel) putm(82);
    penalty(s, 5);
}

// The stored last command replaces a cursor-up key; a line that carried a
// password is stored masked and is not repeated.
void repeat_last(char* line, unsigned size)
{
    const tcb* t = curtcb();
    if (std::strncmp(line, CURSOR_UP, 3) || !t || !t->inputline[0]) return;
    char last[sizeof t->inputline + 1];
    std::snprintf(last, sizeof last, "%.*s", int(sizeof t->inputline), t->inputline);
    // A stored "PW ***" still counts as a password command, so the mask is never sent as if it
    // were the password.
    if (ispwcommand(last)) return;
    std::snprintf(line, size, "%s", last);
}

// Words that are no user command: run utilities, then the sysop's commands
// and box parameters.
int offer_elsewhere(session_t* s, char* line)
{
    if (cmdhooks.runutil_run && cmdhooks.runutil_run(line)) return 1;
    if (!s->sysop) return 0;
    // Once installed, the hook decides alone; parcommand is not tried after it.
    if (cmdhooks.sysopcommand) return cmdhooks.sysopcommand(line);
    return parcommand(line);
}

bool quiet_command(int cmd)
{
    return cmd == C_NONE || cmd == C_READ || cmd == C_QUIT || cmd == C_BYE || cmd == C_EXIT
           || cmd == C_LOGOUT;
}

} // namespace

int mbcommand(const char* input, int interactive)
{
    setfuncname("mbcommand");
    session_t* s = cursession();
    if (!s) return 1;
    dispatch_init();

    char line[CMDCUT + 1];
    std::snprintf(line, sizeof line, "%s", input ? input : "");
    // Must come before setinputline below, which stores the new line over the one to be repeated.
    repeat_last(line, sizeof line);

    char masked[CMDCUT + 8];
    maskcmd(line + skip_blanks(line), masked, sizeof masked);
    setinputline(masked);
    if (s->quit) return 1;

    rtrim(line);
    char* p = line;
    while (*p == ' ') ++p;
    const tcb* t = curtcb();
    if (interactive && s->user.echo && t && t->inkind == IO_LINK) putf("%s", p);
    if (!*p) {
        newline(s);
        penalty(s, 1);
        return 1;
    }

    maskcmd(p, masked, sizeof masked);
    trace(0, s->usercall, "%s", masked);
    if (s->sysop) cmdlog(p);

    char* args = p;
    const int cmd = findkeyword(cmdkeywords(), args, 0);
    // C_NONE counts as quiet because a run utility or sysop command may still take the line; its
    // newline follows below when none does.
    if (!quiet_command(cmd)) {
        newline(s);
        if (cmd != C_PW && cmd != C_SYSOP && s->job != J_CONVERS) putlf();
    }

    switch (restriction(cmd)) {
    case 81:
        unknown(s, p);
        return 1;
    // A missing password costs no points, but leaves the earlier score standing.
    case 167:
        putm(167);
        return 1;
    default:
        break;
    }

    if (cmd == C_NONE) {
        // The hooks get a writable copy, so that p is still intact for the message if they
        // decline.
        char whole[CMDCUT + 1];
        std::snprintf(whole, sizeof whole, "%s", p);
        if (!offer_elsewhere(s, whole)) {
            newline(s);
            unknown(s, p);
            return 1;
        }
    } else {
        runcommand(cmd, args);
    }
    s->errcount = 0;
    return 0;
}

} // namespace vm
