// userquery.cpp — the small per-call questions other parts ask the user
// database. Each loads the record of a valid call into a scratch record,
// creating it when the call is new; an invalid or unloadable call answers 0
// or an empty text.
#include "users/userdb.h"

#include "commands/session.h"
#include "kernel/callcheck.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cstdio>
#include <cstring>

namespace vm {

namespace {

// Answers single questions about a user and updates a few fields in place. Every query goes
// through loadcall, which hands callcheck and loaduser a private copy of the call, at most six
// characters long, and asks for a missing record to be created; even a plain question can
// therefore add a user. The functions that change something edit their scratch record and pass it
// to saveuser at once, since its loadtime decides whether it is still accepted. Texts returned by
// pointer live in static buffers that the next call of the same function overwrites.
bool loadcall(const char* call, user_t& u) {
    char c[7];
    if (!call || !*call || std::strlen(call) > 6) return false;
    std::strcpy(c, call);
    return callcheck(c) && loaduser(c, &u, 1) == 1;
}

// A white-pages value goes in unless the user set the field himself.
void setwp(const char* call, char* (*field)(user_t&), std::uint8_t user_t::*setflag, int size,
           const char* value) {
    user_t u{};
    if (!loadcall(call, u)) return;
    char* f = field(u);
    // The stored text is kept only when it is non-empty and its flag is set; an empty field is
    // filled even if the flag is set.
    if (f[0] && u.*setflag) return;
    std::snprintf(f, std::size_t(size), "%s", value ? value : "");
    saveuser(&u);
}

} // namespace

int getttypw(const char* call, char* out) {
    user_t u{};
    out[0] = 0;
    if (!loadcall(call, u) || (u.status & US_NOLOGIN)) return 0;
    std::strcpy(out, u.ttypw);
    return out[0] != 0;
}

int getnopurge(const char* call) {
    user_t u{};
    return loadcall(call, u) ? u.nopurge : 0;
}

// With fhold 2 and fdelay 30 the result is 150 without a session, 30 for a sysop session outside
// fwdmode and 0 for a sysop session in fwdmode.
int getfwddelay(const char* call) {
    user_t u{};
    if (!loadcall(call, u)) return 0;
    const session_t* s = cursession();
    int delay = 0;
    if (!s || (!s->userboard && !s->sysop)) delay += 60 * u.fhold;
    if (!s || !s->fwdmode) delay += u.fdelay;
    return delay;
}

const char* getufwd(const char* call) {
    static char ufwd[40];
    user_t u{};
    ufwd[0] = 0;
    if (loadcall(call, u)) std::strcpy(ufwd, u.ufwd);
    return ufwd;
}

std::int32_t getmybbstime(const char* call) {
    user_t u{};
    return loadcall(call, u) ? u.mybbstime : 0;
}

int getreadlock(const char* call) {
    user_t u{};
    return loadcall(call, u) ? u.readlock : 0;
}

void countmailrcvd(const char* call) {
    user_t u{};
    if (!loadcall(call, u)) return;
    ++u.mailrcvd;
    saveuser(&u);
}

void countmailsent(const char* call) {
    user_t u{};
    if (!loadcall(call, u)) return;
    ++u.mailsent;
    saveuser(&u);
}

// An empty mybbs asks for the stored value; a filled one is a proposal. Mode 1 accepts it only
// when nothing is stored, mode 2 also when the stored value has mybbsok zero, and other modes just
// return the flag.
int mybbsquery(const char* call, char* mybbs, int mode) {
    user_t u{};
    if (!loadcall(call, u)) return 0;
    if (!mybbs[0]) {
        std::strcpy(mybbs, u.mybbs);
        return u.mybbsok;
    }
    const bool replace = (mode == 1 && !u.mybbs[0]) || (mode == 2 && (!u.mybbs[0] || !u.mybbsok));
    if (replace) {
        const char* value = std::strlen(mybbs) >= sizeof u.mybbs ? callpart(mybbs) : mybbs;
        std::snprintf(u.mybbs, sizeof u.mybbs, "%s", value);
        u.mybbsok = 0;
        u.mybbstime = systime();
        saveuser(&u);
    }
    return u.mybbsok;
}

void setwpname(const char* call, const char* name) {
    setwp(call, [](user_t& u) { return u.name; }, &user_t::nameset, sizeof user_t{}.name, name);
}

void setwpqth(const char* call, const char* qth) {
    setwp(call, [](user_t& u) { return u.qth; }, &user_t::qthset, sizeof user_t{}.qth, qth);
}

void setwpzip(const char* call, const char* zip) {
    setwp(call, [](user_t& u) { return u.zip; }, &user_t::zipset, sizeof user_t{}.zip, zip);
}

const char* nametext(const char* call, int paren) {
    // Fourteen characters of name, two parentheses, a space and the terminator make 18, within the
    // 20 bytes.
    static char text[20];
    user_t u{};
    text[0] = 0;
    if (loadcall(call, u) && u.name[0])
        std::snprintf(text, sizeof text, paren ? "(%s) " : "%s ", u.name);
    return text;
}

int ishomebbs(const char* call, std::int32_t* lastlogin) {
    user_t u{};
    if (!loadcall(call, u)) return 0;
    // Filled even when the answer turns out to be 0, but left alone if the record cannot be
    // loaded.
    if (lastlogin) *lastlogin = u.lastlogin;
    return u.mybbsok && isboxcall(u.mybbs) == 1;
}

int get_newcall(const char* call, char* buffer) {
    setfuncname("get_newcall");
    char cur[7];
    buffer[0] = 0;
    if (!call || !*call || std::strlen(call) > 6) return 0;
    std::strcpy(cur, call);
    if (!callcheck(cur)) return 0;
    char start[7];
    std::strcpy(start, cur);
    std::strcpy(buffer, cur);
    // Follows newcall from record to record: A to B to C gives C and 1. The limit of 20 also ends
    // a circle that does not pass through start, which the comparison below cannot notice.
    for (int step = 0; step < 20; ++step) {
        user_t u{};
        if (!loadcall(cur, u) || !u.newcall[0]) break;
        if (std::strcmp(u.newcall, start) == 0) {
            trace(1, "get_newcall", "loop %s", start);
            std::strcpy(buffer, start);
            return 0;
        }
        std::strcpy(cur, u.newcall);
    }
    std::strcpy(buffer, cur);
    return std::strcmp(cur, start) != 0;
}

} // namespace vm
