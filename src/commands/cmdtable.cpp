// cmdtable.cpp — the keyword list and the operation of every user command.
#include "commands/cmdtable.h"

#include "commands/output.h"

namespace vm {

namespace {

// Expands the command table into two parallel arrays, keywords and handlers, so that command
// number n is entry n - 1 in both. Lookup yields the number, and runcommand uses it to call the
// handler.
#define VM_CMD_WORD(name, word, fn) word,
const char* const keywords[] = {VM_USER_COMMANDS(VM_CMD_WORD) nullptr};
#undef VM_CMD_WORD

#define VM_CMD_FN(name, word, fn) fn,
const cmd_fn handlers[] = {VM_USER_COMMANDS(VM_CMD_FN)};
#undef VM_CMD_FN

static_assert(sizeof keywords / sizeof keywords[0] == 100, "99 commands and the end mark");
static_assert(NCOMMANDS == 99);

} // namespace

const char* const* cmdkeywords()
{
    return keywords;
}

const char* cmdkeyword(int cmd)
{
    return cmd >= 1 && cmd <= NCOMMANDS ? keywords[cmd - 1] : "";
}

void runcommand(int cmd, char* args)
{
    // Handlers may write into their arguments, so a null becomes a writable buffer, emptied again
    // before each use.
    static char empty[1];
    if (cmd < 1 || cmd > NCOMMANDS) return;
    handlers[cmd - 1](args ? args : (empty[0] = 0, empty), cmd);
}

void cmd_notyet(const char* what)
{
    putf("%s: this function is not available yet.\n", what ? what : "");
}

} // namespace vm
