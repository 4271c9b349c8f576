// boxusertask.cpp — the task of one incoming link: its login text split into
// call, the digipeater the station came through and its first digipeater,
// then the login and command session, then the disconnect.
#include "link/channel_table.h"
#include "link/link.h"

#include "commands/session.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "users/login.h"

#include <cctype>
#include <cstdio>

namespace vm {

link_hooks_t link_hooks;

namespace {

constexpr int CALLMAX = 6;
constexpr int WORDMAX = 9;

void consignal(int kind) {
    if (link_hooks.signal) link_hooks.signal(kind);
}

// The call: the letters and digits at the start (an SSID is not part of it).
const char* takecall(const char* text, char* call) {
    text += skip_blanks(text);
    int n = 0;
    while (n < CALLMAX && std::isalnum(static_cast<unsigned char>(text[n]))) {
        call[n] = char(std::toupper(static_cast<unsigned char>(text[n])));
        ++n;
    }
    call[n] = 0;
    char rest[40];
    return getword(text, rest, sizeof rest - 1);
}

int session(const char* call, const char* uplink, const char* calledcall) {
    if (link_hooks.session) return link_hooks.session(call, uplink, calledcall);
    return userlogin(call, uplink, calledcall);
}

} // namespace

void boxusertask(char* logintext) {
    setfuncname("boxusertask");
    tcb* t = curtcb();
    session_t* s = cursession();
    if (!t) return;
    const int ch = t->channel;
    tnc_drain(ch);
    char call[CALLMAX + 1];
    char via[WORDMAX + 1];
    const char* rest = takecall(logintext ? logintext : "", call);
    rest = getword(rest, via, WORDMAX);
    getword(rest, t->downlink, WORDMAX);
    consignal(1);
    std::snprintf(t->name, sizeof t->name, "%s", call);
    char calledcall[10];
    tnc_owncall(ch, calledcall);
    const chan_t* c = chan_get(ch);
    const int h = c ? c->handle : 0;
    const char* uplink = h && *l2::uplink(h) ? l2::uplink(h) : via;
    if (s) {
        std::snprintf(s->calledcall, sizeof s->calledcall, "%s", calledcall);
        if (h) std::snprintf(s->peerhost, sizeof s->peerhost, "%s", l2::peerhost(h));
    }
    session(call, uplink, calledcall);
    // After QUIT the farewell is on its way and nobody waits for the link to end.
    tnc_disconnect(ch, !(s && s->quit == 2));
    tnc_drain(t->channel);
    consignal(2);
}

} // namespace vm
