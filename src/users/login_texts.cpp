// login_texts.cpp — what a login asks and shows besides the connect texts:
// the current news, the new-user questions and the disk warning for sysops.
#include "users/login.h"

#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/fileutil.h"
#include "kernel/mbstart.h"
#include "kernel/strutil.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "kernel/uplink.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace vm {

namespace {

// Holds the dialogue parts of a login: news, missing user data, the quota request and the disk
// warning. mblogin() and its helpers call them in the middle of a login, so they work on the
// current session and its loaded record. Answers are read as whole lines and stored through the
// mbalter hook; without that hook they are dropped.
constexpr int ANSWERLEN = 32;

// The modification time of the first "msg/aktuell.<ext>" that exists, 0 none.
std::int32_t aktuell_time() {
    const char* exts[] = {ms(10000), "gb", "dl"};
    for (const char* ext : exts) {
        char clean[4] = {};
        // Keeps at most three leading letters or digits, so a message text such as "DL" plus a
        // line end gives "msg/aktuell.dl". An extension with nothing left is skipped.
        for (int i = 0; i < 3 && ext && std::isalnum(std::uint8_t(ext[i])); ++i) clean[i] = ext[i];
        if (!clean[0]) continue;
        char path[24];
        std::snprintf(path, sizeof path, "msg/aktuell.%s", clean);
        strlwr_ascii(path);
        if (const std::int32_t t = filetime(path)) return t;
    }
    return 0;
}

int alter(const char* keyword, const char* args, const char* call) {
    return login_hooks.mbalter ? login_hooks.mbalter(keyword, args, call) : 0;
}

// A question answered with a line; the rest of a "yes" must not become the
// next command, so the whole line is taken and its first character counts.
int answer_char() {
    char line[84];
    if (!inputline(line, 80, 1)) return 0;
    const int c = line[skip_blanks(line)];
    return std::toupper(std::uint8_t(c));
}

// Trailing blanks are trimmed first, so a blank line counts as no answer. With always_store even
// that is passed on, which the home BBS question uses.
void ask(const char* question, const char* keyword, const char* call, bool always_store) {
    char answer[ANSWERLEN + 4];
    putf("%s", question);
    if (!inputline(answer, ANSWERLEN, 1)) answer[0] = 0;
    putf("\n");
    rtrim(answer);
    if (answer[0] || always_store) alter(keyword, answer, call);
}

void quota_question(session_t* s, const char* call) {
    const user_t& u = s->user;
    if (!par.userquota || u.helplevel != 2 || (u.status & US_NOQUOTA)) return;
    putf("If you want to switch off the userquota (READ/SEND)\nlimitation, answer 'yes'. The system will send "
         "an automatically\ngenerated mail to the sysop informing him/her about your request.\nYes/No:");
    if (answer_char() != 'Y') return;
    putf("\n");
    const std::uint8_t held = s->sysop;
    // Sysop rights are lent for this one alter() call and put back right after it. Help level 1
    // also keeps the question from returning, since it is asked only at level 2.
    s->sysop = 1;
    alter("HELPLEVEL", "1", call);
    s->sysop = held;
    char sendline[96], text[160];
    std::snprintf(sendline, sizeof sendline, "SP %s < %s NO_QUOTA: %s(%s)", par.sysopcall, par.boxcall, call,
                  s->user.name);
    std::snprintf(text, sizeof text, "User : %s Name: %s Home-bbs: %s\n No userquota.\n", call, s->user.name,
                  s->user.mybbs);
    if (login_hooks.genmail) login_hooks.genmail(sendline, text);
    else trace(1, "askuserdata", "no mail: %s", sendline);
}

} // namespace

int answer_yes() {
    const int c = answer_char();
    return c == 'Y' || c == 'J';
}

// Unless always is set, the news appears only when its file is newer than the last login. A first
// login has a lastlogin of 0 and so sees any existing news.
void showaktuell(int always) {
    setfuncname("showaktuell");
    const user_t* u = curuser();
    const std::int32_t mtime = aktuell_time();
    if (always || (mtime && (!u || mtime > u->lastlogin))) {
        if (mtime) {
            putm(66, datestr(mtime, 12));
            readtext("aktuell");
        } else {
            putm(67);
        }
    }
    if (!always) putlf();
}

void askuserdata(const char* call) {
    setfuncname("askuserdata");
    session_t* s = cursession();
    if (!s || !uplink_is_link()) return;
    const user_t& u = s->user;
    // A missing name or home BBS opens the questions; a user who lacks only QTH or ZIP code is not
    // asked.
    if (!u.name[0] || !u.mybbs[0]) {
        readtext("cein");
        if (!u.name[0]) ask("\nName     : ", "NAME", call, false);
        if (!u.qth[0]) ask("\nQTH      : ", "QTH", call, false);
        if (!u.zip[0]) ask("\nZIP-Code : ", "ZIP", call, false);
        if (!u.mybbs[0]) ask("HomeBBS  : ", "FORWARD", call, true);
    }
    quota_question(s, call);
}

void hddcheck() {
    // The limits are inclusive: 999 free on the info path warns, 1000 does not. It only prints,
    // and the login goes on.
    if (drivefree(".") <= 999 || drivefree(par.userpath) <= 499 || drivefree(par.infopath) <= 999)
        putf("***************** HDD is full ******************\n");
}

} // namespace vm
