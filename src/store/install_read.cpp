// install_read.cpp — plugs reading and changing into the dispatcher: READ,
// NEXT and HEADER/KOPF through its read hook, the change commands through
// its change hook.
#include "store/read.h"

#include "commands/dispatch.h"

namespace vm {

read_hooks_t read_hooks;

namespace {

void read_command(char* args, int full) { mbread(args, full ? 0 : 1); }

void change_command(char* args, int mode) { mbchange(args, mode, 1); }

} // namespace

void install_read()
{
    cmdhooks.mbread = read_command;
    cmdhooks.mbchange = change_command;
}

} // namespace vm
