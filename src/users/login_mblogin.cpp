// login_mblogin.cpp — the login proper: the session's identity and counters,
// sysop rights by origin, the user record, the refusals, the password, the
// connect texts and the login commands.
#include "users/login.h"

#include "commands/dispatch.h"
#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/autosysop.h"
#include "kernel/callcheck.h"
#include "kernel/strutil.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "kernel/uplink.h"
#include "users/userdb.h"


#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace vm {

namespace {

// Takes a session from a bare call sign to a logged-in user. mblogin() fills the session and the
// user record, works out the forward mode, and then sends sessions without one through
// admit_user() and, unless silent, interactive_part(). Both return 0 for a refusal after clearing
// usercall, and mblogin() then stops at once; the empty call also makes a later mblogout() return
// without a logbook line. Changes are collected in s->user and reach the database only through
// saveuser().
constexpr std::int32_t MYBBS_RENEW = 15552000;   // 180 days

bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Without the hook nobody counts as a partner, so a normal login gets forward mode 0.
int isfwdpartner(const char* call) {
    return login_hooks.isfwdpartner ? login_hooks.isfwdpartner(call) : 0;
}

void start_session(session_t* s, const char* call) {
    std::snprintf(s->usercall, sizeof s->usercall, "%.6s", call);
    strupr_ascii(s->usercall);
    std::snprintf(s->board, sizeof s->board, "%s", s->usercall);
    s->logintime = utctime();
    s->txbytes = s->rxbytes = 0;
    s->txmsgs = s->rxmsgs = 0;
    s->framechars = 0;
    s->privexpect = -1;
}

// A call without a record starts from the defaults. The raised login count stays in memory until a
// saveuser(), so logins refused by maxlogins, US_NOLOGIN or the password are left out of the
// stored count.
void load_record(session_t* s) {
    user_t& u = s->user;
    if (!loaduser(s->usercall, &u, 1)) {
        trace(2, "mblogin", "no user %s", s->usercall);
        userdefaults(s->usercall, &u);
    }
    ++u.logins;
    if (!validspeech(u.speech)) std::snprintf(u.speech, sizeof u.speech, "%s", speechofcall(s->usercall));
    std::memset(s->rxbids, 0, sizeof s->rxbids);
    if (!u.checktime) u.checktime = s->logintime;
    s->newcheck = u.checktime;
}

// The kind only proposes a mode and the partner test corrects it: LK_FWDCALL starts at 2 and
// LK_OUTFWD at 1, but both end as 1 for a partner and 2 for anybody else. A normal login gets 1 or
// 0, and the uplink "Import" forces 0.
int fwdmode_of(int kind, const char* call, const char* uplink) {
    int mode = 0;
    if (kind == LK_NORMAL) mode = isfwdpartner(call) ? 1 : 0;
    else if (kind == LK_FWDCALL) mode = 2;
    else if (kind == LK_OUTFWD) mode = 1;
    if (mode == 1 && !isfwdpartner(call)) mode = 2;
    else if (mode == 2 && isfwdpartner(call)) mode = 1;
    if (is(uplink, "Import")) mode = 0;
    return mode;
}

void mail_sysop(const char* sendline, const char* text) {
    if (login_hooks.genmail) login_hooks.genmail(sendline, text);
    else trace(1, "mblogin", "no mail: %s", sendline);
}

// Step 12: a user (not a forward partner). 0 when the login is refused.
int admit_user(session_t* s) {
    user_t& u = s->user;
    if (sameday(u.lastlogin, s->logintime)) u.quotaused = 0;
    trace(0, "mblogin", "%s %s", s->usercall, s->uplink);
    // A maxlogins of 0 means no limit. Sysops are exempt, and so are sessions with a peer host,
    // because mblogin() gives those a countlogin of 0.
    if (!s->sysop && par.maxlogins && s->countlogin &&
        findsession(s->usercall, 0, 1) >= par.maxlogins) {
        trace(1, "mblogin", "%s - login rejected - maxlogin", s->usercall);
        s->usercall[0] = 0;
        return 0;
    }
    if ((u.status & US_NOLOGIN) && !s->sysop) {
        trace(1, "mblogin", "%s - login rejected - status 2", s->usercall);
        s->usercall[0] = 0;
        return 0;
    }
    if ((u.status & US_NOCONNECT) && s->fwdmode != 1) {
        trace(1, "mblogin", "%s - connect rejected - status 4 - request sent", s->usercall);
        readtext("cstat4");
        flushout();
        // The whole status is replaced, so 4 becomes 2: the next login already stops at the
        // US_NOLOGIN test above and sends no second mail.
        u.status = US_NOLOGIN;
        char sendline[80], text[40];
        std::snprintf(sendline, sizeof sendline, "SP %s < %s NEW_USER: %s", par.sysopcall, par.boxcall,
                      s->usercall);
        std::snprintf(text, sizeof text, "User: %s - Status 4.\n", s->usercall);
        mail_sysop(sendline, text);
        saveuser(&u);
        s->usercall[0] = 0;
        return 0;
    }
    // Granted after the refusals, so it lifts none of them, but before password_check(), which
    // lets sysops pass without a question.
    if (autosysop()) s->sysop = 1;
    return 1;
}

// Step 13.1. 0 when the challenge failed (the login ends).
int password_check(session_t* s) {
    user_t& u = s->user;
    // No password is asked for when the box setting or the user's type is 3 or more, when the
    // stored password starts with a byte of 0 or 1, or for a sysop.
    if (par.userpw >= 3 || std::uint8_t(u.password[0]) <= 1 || u.loginpwtype >= 3 || s->sysop) return 1;
    if (u.pwline) {
        char line[84];
        putf("Password: ");
        // Whatever is typed here may be the password itself: it must not show
        // up in the process list or the monitor.
        if (!inputline_secret(line, 80, 1)) line[0] = 0;
        std::memset(line, 0, sizeof line);
        putf("\n");
    }
    // Stays 0 when the needed hook is not installed, so a missing challenge refuses the login
    // instead of letting it through.
    int ok = 0;
    if (u.loginpwtype == 0)
        ok = login_hooks.fivechallenge ? login_hooks.fivechallenge(u.password) : 0;
    else
        ok = login_hooks.mdchallenge ? login_hooks.mdchallenge(u.loginpwtype == 1 ? 2 : 5, u.password) : 0;
    if (inputstatus() == 13) inchar();
    if (!ok) {
        pwlog(s->usercall, s->uplink, "userpw failure");
        s->usercall[0] = 0;
        return 0;
    }
    s->pwok = 1;
    return 1;
}

void greeting(session_t* s) {
    const user_t& u = s->user;
    putf("\nVelomar V1.07b3 (DOS)");
    if (par.callformat) putf(" (CB) ");
    if (!readtext("ctext")) putf("\n");
    if (u.helplevel == 2) readtext("cnew");
    putlf();
}

void summary(session_t* s) {
    const user_t& u = s->user;
    if (par.userpw > 1 && std::uint8_t(u.password[0]) < 2 && !s->sysop) {
        readtext("pwonly");
        putf("\n");
    }
    if (u.name[0]) putm(68, u.name);
    if (u.helplevel) putm(69, unsigned(u.helplevel), unsigned(u.lines));
    if (u.lastlogin) putm(70, datestr(u.lastlogin, 12));
    else putm(71);
}

// Step 13.9: a home BBS at this box that was not renewed for half a year is
// set again, which renews its time and announces it.
void renew_mybbs(session_t* s) {
    user_t& u = s->user;
    if (!u.mybbs[0]) {
        putm(72);
        return;
    }
    char bbscall[8];
    std::snprintf(bbscall, sizeof bbscall, "%.6s", callpart(u.mybbs));
    const std::int32_t now = utctime();
    // Compares only the call part, ignoring case. A time exactly 180 days old is not renewed yet;
    // one second more is needed.
    if (strcasecmp(bbscall, par.boxcall) || u.mybbstime >= now - MYBBS_RENEW || !login_hooks.set_mybbs) return;
    // set_mybbs works on its own copy of the record: what this login changed
    // so far is saved first, or the reload below would lose it.
    saveuser(&u);
    char mybbs[sizeof u.mybbs];
    std::snprintf(mybbs, sizeof mybbs, "%s", u.mybbs);
    const char* bid = login_hooks.newbid ? login_hooks.newbid() : "";
    login_hooks.set_mybbs(s->usercall, mybbs, now, bid ? bid : "", s->usercall, 0, "");
    loaduser(s->usercall, &u, 0);
}

void tidy_reject(user_t& u) {
    if (!u.reject[0]) return;
    // Cutting at 78 characters leaves index 78 for the added blank and 79 for the terminator, so a
    // full text still fits the 80 bytes. "ABC" becomes "ABC ", while a text that already ends in a
    // blank is kept.
    u.reject[78] = 0;
    const std::size_t n = std::strlen(u.reject);
    if (u.reject[n - 1] != ' ') {
        u.reject[n] = ' ';
        u.reject[n + 1] = 0;
    }
}

void login_commands(const char* commands) {
    char line[sizeof(user_t::command) + 1];
    std::snprintf(line, sizeof line, "%s", commands);
    session_t* s = cursession();
    char* part = line;
    while (part) {
        char* next = cut_at(part, ',');
        if (next) ++next;
        mbcommand(part, 0);
        // Cleared after each command, so a quit requested by one of them does not end the session
        // once the list is done.
        s->quit = 0;
        timeout(par.usrtimeout);
        part = next;
    }
}

// Step 13: what a login shows and runs, unless it is a silent one.
int interactive_part(session_t* s) {
    user_t& u = s->user;
    if (!password_check(s)) return 0;
    greeting(s);
    if (par.asklogin) askuserdata(s->usercall);
    showaktuell(0);
    // Needs the previous lastlogin, as showaktuell() does, so both must run before it is
    // overwritten below.
    summary(s);
    renew_mybbs(s);
    putlf();
    tidy_reject(u);
    // The commands run from a copy, after the record is saved, because they may change the record
    // themselves.
    char commands[sizeof u.command] = "";
    if (!is(s->uplink, "Import")) std::snprintf(commands, sizeof commands, "%s", u.command);
    u.lastlogin = s->logintime;
    saveuser(&u);
    if (commands[0]) login_commands(commands);
    return 1;
}

void away_check(session_t* s) {
    user_t& u = s->user;
    if (u.away != 1) return;
    // An awayend of 0 means no end date. An expired absence is cleared without asking; otherwise
    // only a user on a link is asked. The final saveuser() in mblogin() stores the result.
    if (u.awayend && u.awayend < s->logintime) {
        u.away = 0;
        u.awayend = 0;
    } else if (uplink_is_link()) {
        putf("\n");
        putm(308);
        if (answer_yes()) u.away = 0;
    }
}

} // namespace

void mblogin(const char* call, int kind, const char* uplink, login_origin origin) {
    setfuncname("mblogin");
    session_t* s = cursession();
    if (!s || !call) return;
    // A session still in use is logged out first, while its old call, uplink and counters are
    // there for the logbook.
    if (s->usercall[0]) mblogout(LO_KILL);
    char via[sizeof s->uplink];
    std::snprintf(via, sizeof via, "%s", uplink && *uplink ? uplink : par.boxcall);
    start_session(s, call);
    const bool internal = trusted_origin(origin, via);
    // An origin that trusted_origin() does not confirm is recorded as a plain link and brings no
    // sysop rights.
    set_session_origin(internal ? origin : login_origin::link);
    if (internal) s->sysop = 1;
    if (s->sysop) hddcheck();
    s->countlogin = s->peerhost[0] ? 0 : 1;
    load_record(s);
    s->fwdmode = std::int16_t(fwdmode_of(kind, s->usercall, via));
    std::snprintf(s->uplink, sizeof s->uplink, "%s", via);
    std::snprintf(s->user.lastvia, sizeof s->user.lastvia, "%s", via);
    if (!s->fwdmode) {
        if (!admit_user(s)) return;
        if (kind != LK_SILENT && !interactive_part(s)) return;
    }
    // Repeated here for silent and forward logins, which skip interactive_part().
    s->user.lastlogin = s->logintime;
    away_check(s);
    saveuser(&s->user);
}

} // namespace vm
