// listing_all.cpp — listings over many boards: all boards with messages
// newer than a time (DIR NEWS, MESSAGES, AFTER, SENT, HOLD) and all user
// mailboxes (DIR HOLDUSERS, UNKNOWN, USERS MAIL).
#include "commands/listing.h"

#include "commands/cmdoptions.h"
#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/callcheck.h"
#include "kernel/memory.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "store/board.h"
#include "store/index.h"

#include <cstring>

namespace vm {

namespace {

void fullrange(session_t* s)
{
    s->rangefrom = 1;
    s->rangeto = -1;
}

bool iscall(const char* text)
{
    char probe[12];
    std::snprintf(probe, sizeof probe, "%s", text);
    return probe[0] && callcheck(probe);
}

} // namespace

int listallboards(const char* search)
{
    setfuncname("listallboards");
    session_t* s = cursession();
    if (!s) return 0;
    const char* text = search ? search : "";
    if (s->checksince) putm(55, datestr(s->checksince, 12));
    if (text[0]) putm(56, text);
    fullrange(s);
    int listed = 0;
    char last[BOARDNAMELEN + 1] = "";
    for (int i = 0; i < boardcount; ++i) {
        // The table may change while a board is listed: take the name first.
        char name[BOARDNAMELEN + 1];
        std::snprintf(name, sizeof name, "%s", boards[i].name);
        const std::int32_t newest = boards[i].newest;
        if (newest && newest <= s->checksince) continue;
        if (reject_board(name)) continue;
        if (listboard(name, 0, text, last) > 0) ++listed;
        if (stoptest()) break;
    }
    if (!listed) putm(57);
    return listed;
}

void dmusers(const char* search)
{
    setfuncname("dmusers");
    session_t* s = cursession();
    if (!s) return;
    const char* text = search ? search : "";
    s->userboard = 1;
    const std::uint32_t o = listoptions();
    putm(54);
    s->checksince = (o & optbit('Q')) && !text[0] ? s->user.quittime : 0;
    long count = 0;
    dirslot* names = dirsort(par.userpath, 1, &count);
    if (!names) return;
    // More mailboxes than can be looked at in one listing: the first ones
    // are listed and the sysop is told, the session goes on.
    if (count > MAXUSERMAILS) {
        trace(2, "dmusers", "too many usermails");
        count = MAXUSERMAILS;
    }
    char last[BOARDNAMELEN + 1] = "";
    for (long i = count - 1; i >= 0; --i) {
        if (!iscall(names[i])) continue;
        fullrange(s);
        listboard(names[i], 0, text, last);
        if (stoptest()) break;
    }
    t_free(names);
}

} // namespace vm
