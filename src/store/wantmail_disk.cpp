// wantmail_disk.cpp — the disk guard: a board message needs 1000 KB free on
// the info path's drive, a personal one 500 KB on the user path's. Short of
// that the box disables itself, so that nothing else is stored either.
#include "store/accept.h"

#include "commands/session.h"
#include "config/params.h"
#include "kernel/box.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <sys/stat.h>

namespace vm {

namespace {

constexpr long INFO_MIN_KB = 1000;
constexpr long USER_MIN_KB = 500;

bool is_dir(const char* path)
{
    struct stat st{};
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

long free_kb(const char* path)
{
    if (accept_hooks.diskfree) return accept_hooks.diskfree(path);
    // a path not made yet lies on the home drive
    return diskfree(is_dir(path) ? path : ".", 0);
}

} // namespace

int diskfull()
{
    const session_t* s = cursession();
    const bool user = s && s->userboard;
    const char* path = user ? par.userpath : par.infopath;
    if (free_kb(path) >= (user ? USER_MIN_KB : INFO_MIN_KB)) return 0;
    if (!par.disable) trace(2, "diskfull", "disabled, disk full");
    par.disable = 1;
    if (s && s->fwdmode && accept_hooks.fwdtrace) accept_hooks.fwdtrace("disk is full");
    return 1;
}

} // namespace vm
