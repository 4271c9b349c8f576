// mailfile_parse.cpp — reading a send line or the header line of a mail file
// into the current message. Both have the same items; the header line has
// the fixed-width number items that a send line does not know.
//
// What a user may give: a user session without sysop rights always sends
// under its own login call ("<" is skipped) and cannot set the type and
// flags ("|" is skipped); the partner's and the sysop's lines are taken as
// they come.
#include "store/mailfile.h"

#include "commands/session.h"
#include "config/params.h"
#include "kernel/callcheck.h"
#include "kernel/fileutil.h"
#include "kernel/numcode.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "store/bid.h"

#include <cstdlib>
#include <cstring>

namespace vm {

namespace {

constexpr int TOLEN = 8;
constexpr int ATLEN = 39;
constexpr int CALLLEN = 6;
constexpr int LIFEWORD = 5;
constexpr int TYPEITEM = 17;          // "|" type, 15 flags, " "

bool blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

void clearmessage(session_t* s, int mode)
{
    if (mode != 2) {
        s->subject[0] = s->to[0] = s->from[0] = s->at[0] = s->bid[0] = s->tilde[0] = 0;
        s->lifetime = 0;
        s->pcfield = 0;
        s->msgsize = 0;
        s->eqfield = 0;
    }
    // The type of a send line comes from the command word; its flags start
    // unset, never as those of the message handled before.
    if (mode != 1) s->msgtype = '?';
    std::memset(s->msgflags, '!', sizeof s->msgflags);
}

// A user session that may speak for others (set the sender, type and flags).
bool mayoverride(const session_t* s, int mode) { return mode == 0 || s->fwdmode || s->sysop; }

const char* parse_to(session_t* s, const char* p)
{
    char word[TOLEN + 1];
    p = getaddrword(p, word, TOLEN);
    strupr_ascii(word);
    replace_all(word, '/', '_');
    replace_all(word, '\\', '_');
    std::snprintf(s->to, sizeof s->to, "%s", word);
    std::snprintf(s->origto, sizeof s->origto, "%s", word);
    char probe[TOLEN + 1];
    std::snprintf(probe, sizeof probe, "%s", word);
    s->userboard = word[0] && callcheck(probe) ? 1 : 0;
    return p;
}

const char* parse_at(session_t* s, const char* p)
{
    // A blank after "@" with blanks behind it is the empty, padded field.
    if (blank(p[1]) && (!p[1] || (blank(p[2]) && (!p[2] || blank(p[3]))))) return p + 1;
    char word[ATLEN + 1];
    p = getword(p + 1, word, ATLEN);
    strupr_ascii(word);
    if (!std::strstr(word, par.boxcall)) cut_at(word, '-');
    std::snprintf(s->at, sizeof s->at, "%s", word);
    return p;
}

const char* parse_life(session_t* s, const char* p, int mode)
{
    char word[LIFEWORD + 1];
    p = getword(p + 1, word, LIFEWORD);
    long v = std::strtol(word, nullptr, 10);
    if (v > 999 || v < 0) v = 0;
    s->lifetime = std::int16_t(v);
    if (mode != 0) return p;
    if (*p == '%') {
        s->boardlife = s->lifetime;
        return p;
    }
    char three[4] = {};
    int n = 0;
    while (n < 3 && p[n]) {
        three[n] = p[n];
        ++n;
    }
    s->boardlife = std::int16_t(std::strtol(three, nullptr, 10));
    return p + n;
}

const char* parse_type(session_t* s, const char* p, int mode)
{
    if (mayoverride(s, mode)) {
        for (int i = 0; i < 6 && p[1 + i]; ++i) {
            char c = p[1 + i];
            if (i == 0) s->msgtype = c;
            else s->msgflags[i - 1] = (i == 4 && static_cast<unsigned char>(c) < '!') ? '!' : c;
        }
    }
    const int len = int(std::strlen(p));
    return p + (len < TYPEITEM ? len : TYPEITEM);
}

// Completes a send line: sender, BID and the neighbour box.
void complete_sendline(session_t* s)
{
    if (!s->fwdmode && (!s->from[0] || !mayoverride(s, 1)))
        std::snprintf(s->from, sizeof s->from, "%s", s->usercall);
    if (!s->bid[0]) {
        const char* bid = nullptr;
        if (!s->fwdmode || s->msgtype == 'P') bid = newbid();
        else if (s->msgtype == 'B') bid = "NOBID";
        if (bid) std::snprintf(s->bid, sizeof s->bid, "%s", bid);
    }
    if (s->fwdmode == 1) std::snprintf(s->tilde, sizeof s->tilde, "%s", s->usercall);
}

} // namespace

int mbsend_parse(const char* line, int mode)
{
    session_t* s = cursession();
    if (!s || !line) return 0;
    clearmessage(s, mode);
    const char* p = parse_to(s, line);
    for (;;) {
        while (*p == ' ') ++p;
        if (!*p || *p == '\r' || *p == '\n') break;
        char word[BIDLEN + 1];
        if (*p == '@') {
            p = parse_at(s, p);
        } else if (*p == '<') {
            p = getword(p + 1, word, CALLLEN);
            if (mayoverride(s, mode)) std::snprintf(s->from, sizeof s->from, "%s", strupr_ascii(word));
        } else if (*p == '$') {
            p = getword(p + 1, word, BIDLEN);
            std::snprintf(s->bid, sizeof s->bid, "%s", strupr_ascii(word));
        } else if (*p == '~' && mode == 0) {
            p = getword(p + 1, word, CALLLEN);
            std::snprintf(s->tilde, sizeof s->tilde, "%s", strupr_ascii(word));
        } else if (*p == '#' && (p[1] == ' ' || (p[1] >= '0' && p[1] <= '9'))) {
            p = parse_life(s, p, mode);
        } else if (*p == '%' && mode == 0) {
            s->pcfield = std::uint16_t(ascdez(p + 1, 2));
            s->msgsize = std::int32_t(unpacksize(ascdez(p + 3, 3)));
            p += strnlen(p, 6);
        } else if (*p == '=' && mode == 0) {
            s->eqfield = std::int32_t(ascdez(p + 1, 3));
            p += strnlen(p, 4);
        } else if (*p == '|') {
            p = parse_type(s, p, mode);
        } else {
            if (mode != 2) {
                std::snprintf(s->subject, sizeof s->subject, "%s", p);
                cut_lineend(s->subject);
            }
            break;
        }
    }
    if (s->msgtype == '?') s->msgtype = s->userboard ? 'P' : 'B';
    if (mode == 1) complete_sendline(s);
    return static_cast<unsigned char>(s->to[0]);
}

int parse_headerline()
{
    session_t* s = cursession();
    if (!s || !s->filename[0]) return 0;
    FILE* f = s_fopen(s->filename, "srt");
    if (!f) return 0;
    char lines[3][READLINE + 8];
    int got = 0;
    long used = 0;
    for (; got < 3 && std::fgets(lines[got], sizeof lines[got], f); ++got)
        used += long(std::strlen(lines[got]));
    const bool fbb6 = s->job == J_FBB;
    s_fclose(f);
    if (!got) return 0;
    std::snprintf(s->linebuf, sizeof s->linebuf, "%s", lines[0]);
    cut_lineend(s->linebuf);
    mbsend_parse(s->linebuf, 0);
    if (fbb6) s->msgsize = std::int32_t(filesize(s->filename) - used);
    return 1;
}

} // namespace vm
