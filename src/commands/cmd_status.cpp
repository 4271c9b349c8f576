// cmd_status.cpp — the box's state: STATUS with its reports, PS, MEM and
// SEMAPHORES.
#include "commands/cmdoptions.h"
#include "commands/cmdtable.h"
#include "commands/dispatch.h"
#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/cpuload.h"
#include "kernel/memory.h"
#include "kernel/sema.h"
#include "kernel/task.h"

#include <cctype>

namespace vm {

namespace {

// The rest of the arguments behind the report word.
char* afterword(char* args)
{
    while (*args && *args != ' ') ++args;
    while (*args == ' ') ++args;
    // The result points into args and is never null: "MEMORY  x" gives "x", and a lone "M" gives
    // the empty string.
    return args;
}

} // namespace

void cmd_status(char* args, int)
{
    // Only the first letter counts, in either case, so "m" and "MEMORY" are the same report. Empty
    // arguments reach the default branch and print the syntax. The cast is needed because
    // toupper() is undefined for negative char values.
    switch (std::toupper(static_cast<unsigned char>(args[0]))) {
    case 'C':
        status_cpu();
        break;
    case 'F':
        if (cmdhooks.fwdstatus) cmdhooks.fwdstatus(afterword(args));
        else cmd_notyet("STATUS FORWARD");
        break;
    case 'L':
        if (cmdhooks.statuslimits) cmdhooks.statuslimits();
        else cmd_notyet("STATUS LIMITS");
        break;
    case 'M':
        memstatus(afterword(args));
        break;
    case 'O':
        openfilestatus();
        break;
    case 'S':
        semastatus();
        break;
    default:
        putf("Syntax: STATUS FORWARD\n        STATUS CPU\n        STATUS LIMITS\n"
             "        STATUS MEMORY\n        STATUS OPENFILES\n        STATUS SEMAPHORES\n");
        break;
    }
}

void cmd_ps(char* args, int)
{
    session_t* s = cursession();
    if (!s) return;
    scanoptions(args);
    s->optkind = OPT_PS;
    // optkind must be set before this call, and s->options is read only after it; cmd_check keeps
    // the same order.
    setoptions();
    listprocess(s->options);
}

void cmd_mem(char* args, int)
{
    // No report word precedes the arguments here, so they go through whole, unlike STATUS MEMORY,
    // which skips its first word with afterword().
    memstatus(args);
}

void cmd_semaphores(char*, int)
{
    semastatus();
}

} // namespace vm
