// wantmail.cpp — the acceptance decision: the checks in their fixed order, each
// with its answer, the bookkeeping of a refusal and the translation of the
// result for senders that do not know every answer.
#include "store/accept.h"

#include "commands/cmdoptions.h"
#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/callcheck.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "store/bid.h"
#include "store/store_hooks.h"
#include "users/userdb.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace vm {

namespace {

constexpr unsigned SENDLOCK_POLL_MS = 2330;

char answer(char* reason, const char* text, char result)
{
    std::snprintf(reason, WANTREASON, "%s", text);
    return result;
}

bool is_import(const session_t* s) { return !std::strcmp(s->uplink, "Import"); }

// A user or an unconfigured partner that proved no password and is no sysop.
bool unproven(const session_t* s) { return s->fwdmode != 1 && !s->pwok && !s->sysop; }

bool held_action(int action) { return action == 'H' || action == 'L' || action == 'P'; }

// Home BBS of a call known to the user database ("" when none), without
// making a record for a call that is not there.
void homebbs_of(const char* call, char* out, unsigned size)
{
    out[0] = 0;
    char c[10];
    std::snprintf(c, sizeof c, "%s", call);
    user_t u{};
    if (callcheck(c) && loaduser(c, &u, 0) == 1) std::snprintf(out, size, "%s", u.mybbs);
}

// Checks 3 to 9: what the message itself and its sender say.
char check_message(session_t* s, char* reason, bool tocall)
{
    if (s->bid[0]) {
        const int known = bidknown(s->bid);
        if (known == 1) return answer(reason, "BID already received", '-');
        if (known == 2) return answer(reason, "already receiving BID", '=');
    }
    if (strcasecmp(s->from, s->usercall) && (s->fwdmode == 2 || (!s->fwdmode && !s->sysop)))
        return answer(reason, "only from login call", 'R');
    if (!s->from[0]) return answer(reason, "no sender", 'R');
    if (s->msgtype == 'T') return answer(reason, "NTS not supported", 'R');
    if (s->msgtype == 'A' && !s->fwdmode && !s->sysop) return answer(reason, "SA not allowed", 'R');
    if (!s->to[0]) return answer(reason, "destination missing", 'R');
    if (tocall && !s->fwdmode && !is_import(s) && !s->at[0]) {
        char home[40];
        homebbs_of(s->to, home, sizeof home);
        if (!home[0]) return answer(reason, "user unknown", 'R');
    }
    return '+';
}

// Checks 10 to 12: may the box take it now.
char check_room(session_t* s, char* reason, bool tocall, int action)
{
    if (par.userpw >= 2 && unproven(s) && call_weiterleiten(0, s->origto) != 2
        && !(held_action(action) && par.holdtime))
        return answer(reason, "only local messages", 'R');
    if (s->msgtype == 'B' && s->fwdmode != 1 && quotacheck())
        return answer(reason, "user quota exceeded", 'L');
    if (diskfull()) return answer(reason, "disk is full", 'L');
    if (tocall) return '+';
    while (semalocked("sendlock") && !par.disable) wdelay(SENDLOCK_POLL_MS);
    // A disabled box may stay so for hours: the sender is asked to come back
    // instead of being held on the line.
    if (par.disable) return answer(reason, "box is disabled", 'L');
    return '+';
}

// Checks 13 to 15: rules and addresses.
char check_address(session_t* s, char* reason, bool tocall, int action)
{
    if (action == 'G' && ((strcasecmp(s->to, par.sysopcall) && strcasecmp(s->to, "SYSOP")) || s->at[0])
        && strcasecmp(s->usercall, par.boxcall))
        return answer(reason, "only message to SYSOP without AX25PW", 'R');
    if (action == 'R') return answer(reason, "not wanted", 'R');
    if (s->msgtype != 'B' && s->at[0] && !validcall(callpart(s->at)) && strcasecmp(s->to, "SYSOP"))
        return answer(reason, "invalid address", 'R');
    if (s->msgtype == 'B' && tocall) return answer(reason, "bulletin to user", 'R');
    if (!validcall(s->from)) return answer(reason, "invalid source call", 'R');
    if (!strcasecmp(s->to, "SYSOP") && names_this_box(s->at)) {
        std::snprintf(s->to, sizeof s->to, "%s", par.sysopcall);
        std::snprintf(s->origto, sizeof s->origto, "%s", par.sysopcall);
        s->msgtype = 'P';
        s->userboard = std::uint8_t(validcall(s->to));
    }
    if (!s->userboard && s->to[0] && !s->to[1] && !s->sysop && s->fwdmode != 1) {
        if (!s->fwdmode) {
            putm(1, s->to);
            return answer(reason, "", 'R');
        }
        return answer(reason, "board not wanted", 'R');
    }
    if (par.nounknownroute && s->msgtype != 'B' && s->fwdmode == 1 && call_weiterleiten(0, s->origto) == 0) {
        add_unknown();
        return answer(reason, "unknown @region", 'R');
    }
    return '+';
}

// A refused message's BID is remembered, so that it is not offered again.
void refused(session_t* s, const char* reason)
{
    if (s->bid[0] && !bidknown(s->bid)) bidrein(s->bid, s->to);
    rejlog(reason);
}

// Senders that know fewer answers get the nearest one they understand.
char translate(const session_t* s, char result)
{
    if (result == '+') return result;
    if (!s->fwdmode) return '-';
    if (s->options & optbit('R')) return result;
    if (result == '=' || result == 'L') return (s->options & optbit('F')) ? '=' : '-';
    if (result == 'R') return '-';
    return result;
}

} // namespace

char wantmail(char* reason)
{
    setfuncname("wantmail");
    session_t* s = cursession();
    if (!s) return '-';
    if (!reason) return prepare_destination(nullptr);
    reason[0] = 0;
    const bool tocall = validcall(s->to) != 0;
    const int action = searchreject();
    char result = check_message(s, reason, tocall);
    if (result == '+') result = check_room(s, reason, tocall, action);
    if (result == '+') result = check_address(s, reason, tocall, action);
    if (result == '+') result = prepare_destination(reason);
    if (result == 'R') refused(s, reason);
    return translate(s, result);
}

} // namespace vm
