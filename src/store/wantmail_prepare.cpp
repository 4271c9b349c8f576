// wantmail_prepare.cpp — the destination of an accepted message: the
// board-name conversion, the board (made when the box allows it), its
// directory, the lifetime, and the conversion of a bulletin's address.
#include "store/accept.h"

#include "commands/session.h"
#include "config/params.h"
#include "kernel/callcheck.h"
#include "kernel/fileutil.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "store/board.h"
#include "store/mailfile.h"
#include "store/store_hooks.h"
#include "users/userdb.h"

#include <cstdio>
#include <cstring>

namespace vm {

namespace {

char answer(char* reason, const char* text, char result)
{
    if (reason) std::snprintf(reason, WANTREASON, "%s", text);
    return result;
}

// A call whose home BBS is this box is delivered here, so its name may be
// converted like a board's.
bool convertible(const session_t* s)
{
    if (!s->userboard) return true;
    char home[40] = "";
    char call[10];
    std::snprintf(call, sizeof call, "%s", s->to);
    user_t u{};
    if (!callcheck(call) || loaduser(call, &u, 0) != 1) return false;
    std::snprintf(home, sizeof home, "%s", u.mybbs);
    return home[0] && isboxcall(home) == 1;
}

} // namespace

int validcall(const char* text)
{
    if (!text || !text[0] || std::strlen(text) > 6) return 0;
    char c[10];
    std::snprintf(c, sizeof c, "%s", text);
    return callcheck(c) ? 1 : 0;
}

void expand_address(const char* address, char* out)
{
    std::snprintf(out, 40, "%s", address ? address : "");
    if (accept_hooks.expand_hadr) {
        accept_hooks.expand_hadr(out, 2);
        return;
    }
    if (isboxcall(out) == 1) std::snprintf(out, 40, "%s", par.boxadress);
}

int names_this_box(const char* address)
{
    if (!address || !address[0]) return 1;
    char full[40];
    expand_address(address, full);
    return !std::strcmp(full, par.boxadress);
}

char prepare_destination(char* reason)
{
    session_t* s = cursession();
    if (!s) return '-';
    int convlife = 0;
    if (convertible(s) && accept_hooks.convert) accept_hooks.convert(s->origto, &convlife);
    const bool shortname = !s->userboard && s->origto[0] && !s->origto[1];
    if (shortname && !s->sysop && s->fwdmode != 1) return answer(reason, "board not wanted", 'R');
    if (!testmaildirectory() || !selectboard(s->origto, 1)) return answer(reason, "board not wanted", 'R');
    if (xmkdir(s->boardpath) != 0) {
        trace(2, "wantmail", "mkdir %s error", s->boardpath);
        return answer(reason, "invalid board name", 'R');
    }
    if (convlife > 0) s->boardlife = std::int16_t(convlife);
    applylifetime(0);
    if (s->msgtype == 'B' && s->at[0] && !validcall(callpart(s->at)) && s->fwdmode != 1) convat(s->at);
    return '+';
}

} // namespace vm
