// cmd_mail.cpp — the commands of the message store: sending, reading,
// changing, listing, CHECK, CD and NEXT. Each prepares the session (job,
// option kind, message type) and calls the store's operation; without it the
// command answers that it is not available yet and changes nothing.
#include "commands/cmdoptions.h"
#include "commands/cmdtable.h"
#include "commands/dispatch.h"
#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/callcheck.h"
#include "kernel/strutil.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "users/userdb.h"

#include <cstdio>
#include <cstring>

namespace vm {

namespace {

constexpr int CDNAME = 18;
constexpr int CHECKSEARCH = 30;

// A TELL request keeps its job: the TELL restrictions hold for all its commands.
void setjob(session_t* s, int job)
{
    if (s->job != J_TELL) s->job = std::int16_t(job);
}

// Shared by READ and NEXT. Both have already checked the session and the mbread hook, which is
// called here without another test.
void doread(session_t* s, char* args, int full)
{
    setjob(s, J_READ);
    s->optkind = OPT_IREAD;
    cmdhooks.mbread(args, full);
}

// Maps a command to the operation code for mbchange. Codes 5 and 6 are absent because cmd_reply
// passes them itself; a command not listed gives -1.
int changemode(int cmd)
{
    switch (cmd) {
    case C_ERASE: return 0;
    case C_UNERASE: return 1;
    case C_FORWARD: return 2;
    case C_TRANSFER: case C_CP: return 3;
    case C_SETLIFETIME: case C_LT: return 4;
    case C_UNREAD: return 7;
    default: return -1;
    }
}

} // namespace

void cmd_dir(char* args, int cmd)
{
    session_t* s = cursession();
    if (!s) return;
    if (!cmdhooks.dirlist) return cmd_notyet(cmdkeyword(cmd));
    s->optkind = cmd == C_LIST ? OPT_ILIST : OPT_IDIR;
    setjob(s, J_SEARCH);
    cmdhooks.dirlist(args, cmd == C_LIST ? 1 : 0);
}

// cmd is handed on unchanged, since cmd_dir tells LIST from DIR by it.
void cmd_list(char* args, int cmd)
{
    cmd_dir(args, cmd);
}

void cmd_send(char* args, int cmd)
{
    session_t* s = cursession();
    if (!s) return;
    if (!cmdhooks.mbsend) return cmd_notyet(cmdkeyword(cmd));
    // This test comes before the session is touched, so an empty SEND leaves message type and job
    // as they were.
    if (!args[0]) {
        putm(85);
        return;
    }
    // Only SA, SB and SP fix the type; with other send commands '?' leaves it open.
    s->msgtype = cmd == C_SA ? 'A' : cmd == C_SB ? 'B' : cmd == C_SP ? 'P' : '?';
    setjob(s, J_SEND);
    cmdhooks.mbsend(args);
}

void cmd_read(char* args, int cmd)
{
    session_t* s = cursession();
    if (!s) return;
    if (!cmdhooks.mbread) return cmd_notyet(cmdkeyword(cmd));
    doread(s, args, cmd == C_READ ? 1 : 0);
}

void cmd_next(char* args, int cmd)
{
    session_t* s = cursession();
    if (!s) return;
    if (!cmdhooks.mbread) return cmd_notyet(cmdkeyword(cmd));
    scanoptions(args);
    // Option R steps back only while nextnum is above 1, so stepping back ends at 1 at the lowest.
    // From 0, a plain NEXT goes to 1.
    if ((s->optset & optbit('R')) && s->nextnum > 1) s->nextnum -= 1;
    else s->nextnum += 1;
    char line[40];
    // Builds the argument line a user could have typed for READ: board, blank, number. The
    // precision keeps the copy inside the nextboard field.
    std::snprintf(line, sizeof line, "%.*s %d", int(sizeof s->nextboard - 1), s->nextboard,
                  s->nextnum);
    doread(s, line, 1);
}

void cmd_change(char* args, int cmd)
{
    if (!cmdhooks.mbchange) return cmd_notyet(cmdkeyword(cmd));
    cmdhooks.mbchange(args, changemode(cmd));
}

void cmd_reply(char* args, int cmd)
{
    session_t* s = cursession();
    if (!s) return;
    if (!cmdhooks.mbchange) return cmd_notyet(cmdkeyword(cmd));
    setjob(s, J_SEND);
    // Without an argument the reply depends on nextnum, and 0 gives it nothing to refer to. An
    // argument passes this test whatever nextnum is.
    if (!args[0] && s->nextnum == 0) {
        putm(86);
        return;
    }
    cmdhooks.mbchange(args, cmd == C_REPLY ? 5 : 6);
}

void cmd_check(char* args, int cmd)
{
    session_t* s = cursession();
    if (!s) return;
    if (!cmdhooks.checklist) return cmd_notyet(cmdkeyword(cmd));
    scanoptions(args);
    s->optkind = OPT_CHECK;
    setjob(s, J_SEARCH);
    s->userboard = 0;
    setoptions();
    std::int32_t since = 0;
    // Only a CHECK with no arguments and without option R starts from the stored check time.
    // Otherwise since stays 0 and newcheck is left alone.
    if (!args[skip_blanks(args)] && !(s->options & optbit('R'))) {
        // Only the stored check time is wanted; replacing the whole record
        // would drop this session's unsaved changes to it.
        user_t fresh{};
        if (loaduser(s->usercall, &fresh, 0)) s->user.checktime = fresh.checktime;
        since = s->user.checktime;
        // The new time is only noted in the session. store_quittime() in cmd_quit.cpp writes it to
        // the user record on QUIT or QT, so this CHECK does not itself move the stored time.
        s->newcheck = utctime();
    }
    s->checksince = since;
    scanrange(args);
    char search[CHECKSEARCH + 1];
    // When no quoted text is taken, what remains of the arguments, trimmed at both ends, serves as
    // the search text.
    if (!takequoted(args, search, sizeof search)) {
        char* rest = args + skip_blanks(args);
        rtrim(rest);
        cmdhooks.checklist(rest, since);
    } else {
        cmdhooks.checklist(search, since);
    }
}

void cmd_cd(char* args, int cmd)
{
    session_t* s = cursession();
    if (!s) return;
    if (!cmdhooks.selectboard) return cmd_notyet(cmdkeyword(cmd));
    char name[CDNAME + 1];
    // A bare CD goes to the board named after the user's own call. Longer names are cut to 18
    // characters.
    std::snprintf(name, sizeof name, "%s", args[0] ? args : s->usercall);
    strupr_ascii(name);
    // callcheck() gets a copy because it works on a writable buffer, and name must stay intact for
    // the completion and selection below.
    char probe[CDNAME + 1];
    std::snprintf(probe, sizeof probe, "%s", name);
    // Completion is tried only for a plain name: one with a '/' is taken as given, and so is a
    // valid call sign.
    if (!std::strchr(name, '/') && !callcheck(probe) && cmdhooks.completeboard)
        cmdhooks.completeboard(name);
    // The session's board is copied from fullboard, not from name, and only after selectboard has
    // succeeded. On failure the current board stays selected.
    if (name[0] && cmdhooks.selectboard(name, s->sysop))
        std::snprintf(s->board, sizeof s->board, "%.*s", int(sizeof s->board - 1), s->fullboard);
    else
        putm(87, name);
}

void cmd_purge(char* args, int cmd)
{
    const session_t* s = cursession();
    if (!s) return;
    if (!cmdhooks.purge) return cmd_notyet(cmdkeyword(cmd));
    // Other users' arguments are dropped, so for them purge runs with an empty string; only a
    // sysop can pass it something.
    if (!s->sysop) args[0] = 0;
    cmdhooks.purge(args);
}

void cmd_bidlist(char* args, int cmd)
{
    if (!cmdhooks.bidlist) return cmd_notyet(cmdkeyword(cmd));
    cmdhooks.bidlist(args);
}

void cmd_checkcount(char*, int cmd)
{
    if (!cmdhooks.checkcount) return cmd_notyet(cmdkeyword(cmd));
    putm(64, cmdhooks.checkcount());
}

} // namespace vm
