// board_install.cpp — where the board tree plugs into the mailbox start and
// the dispatcher (CD selects and completes through it, STATUS LIMITS).
#include "store/board.h"

#include "commands/dispatch.h"
#include "config/params.h"
#include "kernel/mbstart.h"

namespace vm {

namespace {

void readtree_infopath()
{
    readtree(par.infopath);
}

} // namespace

void install_boards()
{
    mbstart_hooks.readtree = readtree_infopath;
    cmdhooks.selectboard = selectboard;
    cmdhooks.completeboard = completeboard;
    cmdhooks.statuslimits = statuslimits;
}

} // namespace vm
