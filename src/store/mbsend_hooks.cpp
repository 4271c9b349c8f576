// mbsend_hooks.cpp — the calls from storing into later Parts, each falling
// back to the store's stand-in while its hook is not installed, and the
// stand-ins for the forward decision and the answers to the sender.
#include "store/store_hooks.h"

#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/callcheck.h"
#include "kernel/strutil.h"
#include "kernel/task.h"

#include <cctype>
#include <cstring>

namespace vm {

store_hooks_t store_hooks;

// An installed hook must accept a null reason too, as mbsend passes one in its second call.
char call_wantmail(char* reason)
{
    return store_hooks.wantmail ? store_hooks.wantmail(reason) : store_wantmail(reason);
}

int call_writetext(FILE* file)
{
    return store_hooks.writetext ? store_hooks.writetext(file) : store_writetext(file);
}

int call_weiterleiten(int learn, const char* to)
{
    return store_hooks.weiterleiten ? store_hooks.weiterleiten(learn, to)
                                    : store_weiterleiten(learn, to);
}

void call_answer(char result, const char* reason)
{
    if (store_hooks.answer) store_hooks.answer(result, reason);
    else store_answer(result, reason);
}

// Ignores both arguments and knows two answers: 2 when the message stays here, 0 when no route is
// known, which tell_route reports to the user.
int store_weiterleiten(int, const char*)
{
    const session_t* s = cursession();
    if (!s) return 0;
    if (!s->at[0]) return 2;
    // Works on a copy so that s->at stays whole; only the part before the first dot is compared,
    // "BOX" for "BOX.REGION".
    char first[40];
    std::snprintf(first, sizeof first, "%s", s->at);
    cut_at(first, '.');
    return !std::strcmp(first, par.boxcall) ? 2 : 0;
}

void store_answer(char result, const char* reason)
{
    const session_t* s = cursession();
    if (!s) return;
    const char* word = result == 'K' ? "OK"
                     : result == 'R' ? "REJ"
                     : result == '-' ? "NO"
                                     : "LATER";
    const bool partner = s->fwdmode != 0;
    if (result == 'K') {
        if (partner) putf("OK\n");
        return;
    }
    if (!reason || !reason[0]) {
        // A user's '-' without a reason prints nothing, while a partner always gets the word.
        if (partner || result != '-') putf("%s\n", word);
        return;
    }
    if (!partner && result == '-') {
        putf("No, %s\n", reason);
        return;
    }
    // Copied because reason is const. "no sender" reaches a partner as "REJ - NO SENDER", and a
    // user, whose R has become '-', as "No, no sender".
    char upper[100];
    std::snprintf(upper, sizeof upper, "%s", reason);
    strupr_ascii(upper);
    putf("%s - %s\n", word, upper);
}

} // namespace vm
