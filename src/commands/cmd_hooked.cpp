// cmd_hooked.cpp — commands carried out by other subsystems: settings
// (ALTER, MYBBS, NH, NAME, QUOTA), talk, help, news, paths, the logbook,
// forward, run utilities, TELL and PING.
#include "commands/cmdoptions.h"
#include "commands/cmdtable.h"
#include "commands/dispatch.h"
#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/task.h"
#include "users/login.h"

namespace vm {

// The hook gets a null keyword here, while cmd_mybbs passes "FORWARD" and cmd_alterword the
// command's own word. As in the handlers below, the hook pointer is tested before use, and an
// unset one ends in cmd_notyet with the command's name.
void cmd_alter(char* args, int cmd)
{
    const session_t* s = cursession();
    if (!s) return;
    if (!login_hooks.mbalter) return cmd_notyet(cmdkeyword(cmd));
    login_hooks.mbalter(nullptr, args, s->usercall);
}

void cmd_mybbs(char* args, int cmd)
{
    const session_t* s = cursession();
    if (!s) return;
    if (!login_hooks.mbalter) return cmd_notyet(cmdkeyword(cmd));
    // A bare MYBBS is answered with message 83 and does not reach the hook.
    if (!args[0]) putm(83);
    else login_hooks.mbalter("FORWARD", args, s->usercall);
}

void cmd_alterword(char* args, int cmd)
{
    const session_t* s = cursession();
    if (!s) return;
    if (!login_hooks.mbalter) return cmd_notyet(cmdkeyword(cmd));
    // One handler can serve several setting commands, because the keyword is looked up from cmd.
    login_hooks.mbalter(cmdkeyword(cmd), args, s->usercall);
}

void cmd_talk(char* args, int cmd)
{
    if (!cmdhooks.mbconvers) return cmd_notyet(cmdkeyword(cmd));
    cmdhooks.mbconvers(args, cmdkeyword(cmd));
}

void cmd_help(char* args, int cmd)
{
    if (!cmdhooks.help) return cmd_notyet(cmdkeyword(cmd));
    cmdhooks.help(args);
}

void cmd_aktuell(char*, int)
{
    showaktuell(1);
}

void cmd_path(char* args, int cmd)
{
    if (!cmdhooks.showpath) return cmd_notyet(cmdkeyword(cmd));
    cmdhooks.showpath(args, cmd == C_FIND ? 2 : 1);
}

void cmd_fwdcheck(char* args, int cmd)
{
    if (!cmdhooks.fwdcheck) return cmd_notyet(cmdkeyword(cmd));
    cmdhooks.fwdcheck(args);
}

void cmd_log(char* args, int)
{
    session_t* s = cursession();
    if (!s) return;
    scanoptions(args);
    // The scanned letters become the options directly, without the setoptions() step that CHECK
    // and PS use.
    s->options = s->optset;
    putlogauszug(args);
}

void cmd_sf(char* args, int cmd)
{
    if (!cmdhooks.startforward) return cmd_notyet(cmdkeyword(cmd));
    cmdhooks.startforward(args);
}

void cmd_fwdmode(char*, int cmd)
{
    session_t* s = cursession();
    if (!s) return;
    if (!login_hooks.fwdloop) return cmd_notyet(cmdkeyword(cmd));
    // The mode must be set before the loop is entered. quit follows once the loop has returned, so
    // the session ends instead of taking further commands. Without the hook neither field changes.
    s->fwdmode = 2;
    login_hooks.fwdloop();
    s->quit = 1;
}

void cmd_runutils(char* args, int cmd)
{
    if (!cmdhooks.runutil_list) return cmd_notyet(cmdkeyword(cmd));
    cmdhooks.runutil_list(args);
}

void cmd_tell(char* args, int cmd)
{
    // The setting is tested before the hook, so a box with TELL switched off answers 165 whether
    // or not a hook is installed.
    if (!par.tellmode) {
        putm(165, "TELL");
        return;
    }
    if (!cmdhooks.send_tell) return cmd_notyet(cmdkeyword(cmd));
    cmdhooks.send_tell(args);
}

void cmd_ping(char* args, int cmd)
{
    if (!cmdhooks.send_ping) return cmd_notyet(cmdkeyword(cmd));
    cmdhooks.send_ping(args);
}

} // namespace vm
