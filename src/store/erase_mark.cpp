// erase_mark.cpp — erasing and unerasing a message. An erased message keeps
// its file until purge: "*" and the erase kind start its forward line (the
// rest dots, so no partner gets it any more), and the kind is its mark in
// the board index, in the check list (bulletins) and in its flags.
//
// Everything that decides whether the erase happens (permission, the remote
// erase rules, a message already erased) is settled from the mail file
// before anything is written, so a refused erase leaves all three files as
// they were.
#include "store/read.h"

#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/sema.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "store/mailfile.h"

#include <cstring>

namespace vm {

namespace {

constexpr int MARK = 14;
constexpr const char* CHECKLIST = "check.vmr";

struct erase_plan {
    char kind;                // written into the files (' ' for unerase)
    char logkind;             // shown in the log
    char acting[7];
    bool served;              // a partner had already got the message
};

// Remote erase rules for kind 'L': the BID must carry the requester's call
// (else the kind becomes 'X'), REMERASE 0 refuses all, 2 refuses 'X'.
bool remote_allowed(erase_plan& p, const session_t* s)
{
    if (p.kind != 'L') return true;
    if (!par.remerase) return false;
    if (!std::strstr(s->bid, p.acting)) p.kind = p.logkind = 'X';
    return !(par.remerase == 2 && p.kind == 'X');
}

bool global_confirmed(const session_t* s)
{
    if (!s->sysop || !std::strcmp(s->from, s->usercall)) return true;
    putf("\aWarning:\n");
    putf("Don't erase in foreign boxes without a strict reason!\n");
    return yesno("Do you really want to erase this message globally") == 1;
}

// Line 2 after the change: dots, with "*" and the kind for an erase.
void newfwdline(const mailtop& top, int undo, char kind, char* out)
{
    std::memset(out, '.', std::size_t(top.fwdlen));
    out[top.fwdlen] = 0;
    if (!undo && top.fwdlen >= 2) {
        out[0] = '*';
        out[1] = kind;
    }
}

// The check-list record of a bulletin: 1 written, 0 not (traced).
int mark_checklist(const session_t* s, char mark)
{
    const char m[1] = {mark};
    const int r = record_patch(CHECKLIST, s->mailname, s->mailboard, MARK, m, 1);
    if (r != 1) trace(2, "markerased", "check");
    return r == 1;
}

} // namespace

int markerased(char kind, int undo, int force)
{
    setfuncname("markerased");
    session_t* s = cursession();
    if (!s || !s->filename[0]) return 0;
    erase_plan p{};
    p.kind = undo ? ' ' : kind;
    p.logkind = undo ? 'U' : kind;
    std::snprintf(p.acting, sizeof p.acting, "%s", kind == 'L' && !undo ? s->from : s->usercall);
    if (!undo && kind == 'K' && !global_confirmed(s)) return 0;
    const bool board = in_board() != 0;
    FILE* f = s_fopen(s->filename, "sr+t");
    if (!f) {
        trace(2, "markerased", "open %s", s->filename);
        return 0;
    }
    mailtop top;
    if (!read_mailtop(f, top)) {
        s_fclose(f);
        trace(2, "markerased", "header %s", s->filename);
        return 0;
    }
    mbsend_parse(top.header, 0);
    if (kind == 'L' && !undo) std::snprintf(p.acting, sizeof p.acting, "%s", s->from);
    // A user erases only what is his as sender or addressee (by the mail
    // file's own header); forward partners and sysops any message.
    const bool user_erase = !s->fwdmode && (undo || kind == 'E' || kind == 'K');
    const bool erased = top.fwd[0] == '*';
    if ((user_erase && !mayalter()) || (erased && !undo)) {
        s_fclose(f);
        return 0;
    }
    const bool allowed = undo || remote_allowed(p, s);
    if (!undo && kind == 'E' && s->sysop) p.logkind = 'S';
    eraselog_write(p.acting, p.logkind, s->from, s->to, s->bid, top.subject);
    if (!allowed) {
        s_fclose(f);
        return 0;
    }
    p.served = std::strchr(top.fwd + (top.fwdlen ? 1 : 0), '*') != nullptr;
    char fwd[sizeof top.fwd];
    newfwdline(top, undo, p.kind, fwd);
    // Unerasing a message that is not erased must keep its forward list.
    const int mailok = undo && !erased ? 1 : patch_at(f, top.fwdpos, fwd, top.fwdlen);
    s_fclose(f);
    const char mark = undo ? '>' : p.kind;
    int checkok = 1;
    if (board && (p.kind != 'T' || force)) {
        wait_event(EV_SLICE);
        checkok = mark_checklist(s, mark);
    }
    wait_event(EV_SLICE);
    const char m[1] = {mark};
    const int indexok = record_patch(s->listpath, s->mailname, nullptr, MARK, m, 1) == 1;
    if (!indexok) trace(0, "markerased", "not found %s", s->mailname);
    s->markchar = undo ? 0 : p.kind;
    s->msgflags[4] = undo ? '!' : p.kind;
    if (!undo && p.kind == 'F') s->msgflags[0] = 'F';
    if (mailok && indexok && checkok) writemailflags();
    const bool by_sender = !std::strcmp(p.acting, s->from) || p.kind == 'K';
    if (!undo && (p.kind == 'E' || p.kind == 'K') && s->msgtype == 'B' && p.served && by_sender &&
        read_hooks.erasenotice)
        read_hooks.erasenotice(p.kind);
    return 1;
}

} // namespace vm
