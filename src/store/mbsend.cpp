// mbsend.cpp — storing one message from the current session: the send line,
// the decision, the BID held while the message comes in, what the user is
// told and asked (route, lifetime, subject), then savemail.
#include "store/mailfile.h"

#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/callcheck.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "store/bid.h"
#include "store/board.h"
#include "store/store_hooks.h"
#include "users/userdb.h"

#include <cstring>

namespace vm {

namespace {

constexpr int SENDLINE = 200;
constexpr int REASONLEN = 80;
constexpr int ANSWERLEN = 79;
constexpr int PROMPTTRIES = 10;       // an input that never answers ends the prompt
constexpr int LONGROUTE = 37;
constexpr char CTRL_X = 24;
constexpr char CTRL_Z = 26;

bool uplink_in(const session_t* s, const char* const* names)
{
    for (; *names; ++names)
        if (!std::strcmp(s->uplink, *names)) return true;
    return false;
}

bool frontend_quiet(const session_t* s)
{
    static const char* const quiet[] = {"SMTP", "NNTP", nullptr};
    return uplink_in(s, quiet);
}

bool interactive(const session_t* s)
{
    static const char* const batch[] = {"Import", "TELNET", "HTTP", "POP3", "SMTP", "NNTP", nullptr};
    return !uplink_in(s, batch);
}

// The BID is held in a receiving slot of the session while the message comes in.
class rxhold {
public:
    explicit rxhold(const char* bid) {
        session_t* s = cursession();
        if (!s || !bid[0]) return;
        for (int i = 0; i < BIDRXSLOTS; ++i)
            if (!s->rxbids[i][0]) {
                _slot = i;
                break;
            }
        if (_slot < 0) _slot = 0;
        bid_rxset(_slot, bid);
    }
    ~rxhold() {
        if (_slot >= 0) bid_rxclear(_slot);
    }
    rxhold(const rxhold&) = delete;
    rxhold& operator=(const rxhold&) = delete;
private:
    int _slot = -1;
};

// Completes a board abbreviation of a user; false when nothing is left.
bool complete_to(session_t* s)
{
    if (s->fwdmode || s->userboard) return true;
    char name[sizeof s->to];
    std::snprintf(name, sizeof name, "%s", s->to);
    completeboard(name);
    if (!name[0]) return false;
    std::snprintf(s->to, sizeof s->to, "%s", name);
    std::snprintf(s->origto, sizeof s->origto, "%s", name);
    return true;
}

// An erase or home-BBS message of a partner: subject and lines up to Ctrl-Z.
int erase_or_home(session_t* s)
{
    if (!s->subject[0] && inputline(s->subject, ANSWERLEN, 1)) cut_lineend(s->subject);
    for (int n = 0; n < 1000; ++n) {
        if (!inputline(s->linebuf, sizeof s->linebuf - 1, 1)) break;
        if (std::strchr(s->linebuf, CTRL_Z)) break;
    }
    if (store_hooks.save_em) store_hooks.save_em();
    return 1;
}

void tell_route(const session_t* s, int route)
{
    if (frontend_quiet(s)) return;
    if (route == 0) {
        putm(3);
    } else if (route == 1 || route == 4) {
        putm(12, s->at[0] ? s->at : s->to);
        putm(14);
        if (std::strlen(s->rpath) > LONGROUTE) putf(":\n%s\n", s->rpath);
        else putf("%s\n", s->rpath);
    } else if (route == 2 && s->at[0] && isboxcall(s->at) == 0) {
        putm(2);
    }
}

// 1 with a lifetime taken (or none wanted), 0 when the input gave none.
int ask_lifetime(session_t* s)
{
    const bool ask = par.ltquery == 2 || (par.ltquery == 1 && s->msgtype == 'B');
    if (!ask || s->lifetime || !interactive(s)) return 1;
    for (int i = 0; i < PROMPTTRIES; ++i) {
        putf("\nLifetime (1-999) #");
        char answer[ANSWERLEN + 1];
        if (!inputline(answer, ANSWERLEN, 1)) return 0;
        const char* p = answer + skip_blanks(answer);
        if (*p == '#') ++p;
        const char* rest = nullptr;
        const long v = nextnumber(p, &rest);
        if (v < 0 || v > 999 || p[skip_blanks(p)] < '0' || p[skip_blanks(p)] > '9') continue;
        if (v > 0) {
            s->lifetime = std::int16_t(v);
            applylifetime(0);
        }
        return 1;
    }
    return 0;
}

// 1 with a subject, 0 when the user abandoned the message.
int ask_subject(session_t* s)
{
    for (int i = 0; i < PROMPTTRIES && std::strlen(s->subject) < 2; ++i) {
        putm(4);
        char answer[ANSWERLEN + 1];
        if (!inputline(answer, ANSWERLEN, 1)) return 0;
        if (std::strchr(answer, CTRL_Z) || std::strchr(answer, CTRL_X)) return 0;
        std::snprintf(s->subject, sizeof s->subject, "%s", answer + skip_blanks(answer));
        rtrim(s->subject);
    }
    return std::strlen(s->subject) >= 2;
}

void tell_addressee(const session_t* s)
{
    putm(5, s->to);
    if (s->at[0]) putf("@ %s ", s->at);
    char call[sizeof s->to];
    std::snprintf(call, sizeof call, "%s", s->to);
    if (callcheck(call)) putstr(nametext(call, 1));
    putm(6);
}

// The questions and texts of a user, or the subject line of a partner.
int prepare_text(session_t* s, int route)
{
    if (s->fwdmode) {
        char subject[ANSWERLEN + 1];
        if (inputline(subject, ANSWERLEN, 1)) {
            cut_lineend(subject);
            std::snprintf(s->subject, sizeof s->subject, "%.79s", subject);
        }
        return 1;
    }
    tell_route(s, route);
    if (!ask_lifetime(s) || !ask_subject(s)) return 0;
    tell_addressee(s);
    return 1;
}

} // namespace

int mbsend(const char* line, int setboard)
{
    setfuncname("mbsend");
    session_t* s = cursession();
    if (!s || !line) return 0;
    char work[SENDLINE];
    std::snprintf(work, sizeof work, "%s", line);
    mbsend_parse(work, 1);
    if (!complete_to(s)) return 0;
    if (store_hooks.update_mail) store_hooks.update_mail();
    char reason[REASONLEN] = "";
    const char result = call_wantmail(reason);
    if (result != '+') {
        call_answer(result == '=' ? 'L' : result, reason);
        return 0;
    }
    if (s->bid[0] && bid_rxheld(s->bid, 1)) {
        call_answer('-', "");
        return 0;
    }
    rxhold hold(s->bid);
    if (s->fwdmode) call_answer('K', "");
    if (s->fwdmode == 1 && (!std::strcmp(s->to, "M") || !std::strcmp(s->to, "E")))
        return erase_or_home(s);
    const int route = call_weiterleiten(0, s->origto);
    if (setboard) std::snprintf(s->board, sizeof s->board, "%.*s", int(sizeof s->board - 1), s->fullboard);
    if (!prepare_text(s, route)) return 0;
    if (call_wantmail(nullptr) != '+') return 0;
    return savemail() > 0 ? 1 : 0;
}

} // namespace vm
