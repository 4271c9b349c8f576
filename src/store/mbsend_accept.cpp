// mbsend_accept.cpp — the store's own acceptance of a message while the full
// decision (reject rules, conversions, quotas) is not there: a new BID, a
// sender, an addressee, and a board that exists or can be made. It prepares
// the destination exactly as the full decision does: the board selected, its
// directory made, the lifetime rule applied.
#include "store/store_hooks.h"

#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/fileutil.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "store/bid.h"
#include "store/board.h"
#include "store/mailfile.h"

#include <cctype>
#include <cstring>

namespace vm {

namespace {

// Must equal the size of the reason buffer in mbsend.cpp, which has its own constant of 80; refuse
// gets only a pointer and cannot check the room.
constexpr int REASONLEN = 80;

char refuse(char* reason, const char* text, char result)
{
    if (reason) std::snprintf(reason, REASONLEN, "%s", text);
    return result;
}

// An empty name fails too, so testmaildirectory never makes a board without a name.
bool boardchars(const char* name)
{
    for (const char* p = name; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '_' && *p != '-') return false;
    return name[0] != 0;
}

int ensure_tmp()
{
    if (selectboard("TMP", 1) > 0) return 1;
    return mkboard("/", "TMP", 1) == 0 || selectboard("TMP", 1) > 0;
}

// Destination preparation: the board of `origto`, its directory, the lifetime.
char prepare(session_t* s, char* reason)
{
    // One-letter boards are open only to the sysop and to fwdmode 1. This is tested here as well
    // because a call with a null reason skips decide.
    const bool mayshort = s->sysop || s->fwdmode == 1;
    if (!s->userboard && s->origto[1] == 0 && !mayshort) return refuse(reason, "board not wanted", 'R');
    if (!testmaildirectory()) return refuse(reason, "board not wanted", 'R');
    // Selected again because testmaildirectory may just have made the board, or have changed
    // origto to TMP.
    if (!selectboard(s->origto, 1)) return refuse(reason, "board not wanted", 'R');
    if (xmkdir(s->boardpath) != 0) {
        trace(2, "wantmail", "mkdir %s error", s->boardpath);
        return refuse(reason, "invalid board name", 'R');
    }
    applylifetime(0);
    return '+';
}

char decide(session_t* s, char* reason)
{
    const int known = s->bid[0] ? bidknown(s->bid) : 0;
    if (known == 1) return refuse(reason, "BID already received", '-');
    if (known == 2) return refuse(reason, "already receiving BID", '=');
    if (!s->from[0]) return refuse(reason, "no sender", 'R');
    if (s->msgtype == 'T') return refuse(reason, "NTS not supported", 'R');
    if (s->msgtype == 'A' && !s->fwdmode && !s->sysop) return refuse(reason, "SA not allowed", 'R');
    if (!s->to[0]) return refuse(reason, "destination missing", 'R');
    // The user is told by putm, so the reason stays empty and store_answer then prints nothing
    // more.
    if (!s->userboard && !s->to[1] && !s->sysop) {
        if (!s->fwdmode) putm(1, s->to);
        return refuse(reason, s->fwdmode ? "board not wanted" : "", 'R');
    }
    return prepare(s, reason);
}

} // namespace

int testmaildirectory()
{
    session_t* s = cursession();
    if (!s) return 0;
    if (selectboard(s->origto, 1)) return 1;
    if (!boardchars(s->origto)) return 0;
    int mode = par.createboard;
    // With createboard 2 an unknown board is refused for fwdmode 1 only; for the others the mode
    // drops to 0 and the message goes to TMP.
    if (s->fwdmode != 1 && mode > 1) mode = 0;
    if (mode == 2) return 0;
    if (!ensure_tmp()) return 0;
    if (mode == 1) return mkboard("TMP", s->origto, 0) == 0;
    std::snprintf(s->origto, sizeof s->origto, "TMP");
    return 1;
}

// A null reason means preparation only. mbsend calls that way just before savemail, when its
// rxhold already holds the BID, so the BID tests are not repeated.
char store_wantmail(char* reason)
{
    setfuncname("wantmail");
    session_t* s = cursession();
    if (!s) return '-';
    if (reason) reason[0] = 0;
    if (!reason) return prepare(s, nullptr);
    char result = decide(s, reason);
    // Has to come before the next line, which turns a user's R into '-' and would hide the refusal
    // from this test.
    if (result == 'R' && s->bid[0] && !bidknown(s->bid)) bidrein(s->bid, s->to);
    if (!s->fwdmode && result != '+') result = '-';
    return result;
}

// A requested lifetime can shorten the board's, but only a sysop without a limit can lengthen it.
// With boardlife 100 and boardminlife 10, a request of 30 gives 30, 5 gives 10, and 500 stays 100,
// or becomes 500 for the sysop.
void applylifetime(int limit)
{
    session_t* s = cursession();
    if (!s) return;
    const bool requested = s->lifetime > 0;
    if (requested && (s->lifetime < s->boardlife || (s->sysop && !limit)))
        s->boardlife = s->lifetime;
    else if (limit && limit < s->boardlife)
        s->boardlife = std::int16_t(limit);
    if (s->boardlife < s->boardminlife) s->boardlife = s->boardminlife;
}

} // namespace vm
