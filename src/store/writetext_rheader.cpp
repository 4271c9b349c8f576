// writetext_rheader.cpp — the R: header of a message from a configured
// partner: a loop through this box, the routing lines for the routing
// database, the lifetime of the originating box, and the sender, recipient
// and address of the first body line compared with the message's own, each
// mismatch logged to "swap.vmr".
#include "store/body.h"

#include "commands/session.h"
#include "config/params.h"
#include "kernel/rline.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "store/accept.h"
#include "users/userdb.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace vm {

namespace {

// Message lines come in one at a time, and a small state kept between calls decides what becomes
// of them. R: lines go to the routing hook one step late, since only the line that follows shows
// which was the last. The first other line closes the header, takes the lifetime from the last R:
// line and, if it names a sender, is compared with the session's own fields. If it names no
// recipient, the next line gets one more chance, and the end of the message settles a check still
// open.
constexpr int LOGLINE = 80;
constexpr int NAMEMIN = 2;
constexpr int NAMEMAX = 14;

// A line that starts with R: but holds neither '@' nor '&' counts as body text and so ends the
// header.
bool is_rline(const char* line)
{
    return !std::strncmp(line, "R:", 2) && (std::strchr(line, '@') || std::strchr(line, '&'));
}

bool begins_from(const char* line)
{
    return !strncasecmp(line, "from: ", 6) || !std::strncmp(line, "de: ", 4) || !std::strncmp(line, "de ", 3)
           || !std::strncmp(line, "fm ", 3);
}

// A word of at most max characters that ends at a blank, a line end or one of `stops`.
void word_at(const char* p, char* out, int max, const char* stops)
{
    while (*p == ' ') ++p;
    int n = 0;
    while (*p && n < max && *p != ' ' && *p != '\n' && *p != '\r' && !std::strchr(stops, *p)) out[n++] = *p++;
    // The terminator comes on top of max characters, so out needs max + 1 bytes.
    out[n] = 0;
}

void routing(const char* rline, int hops, int origin)
{
    if (accept_hooks.update_hadr) accept_hooks.update_hadr(rline, hops, origin);
}

void keep_last(rheader_state& st, const char* line)
{
    std::snprintf(st.last, sizeof st.last, "%s", line);
    cut_lineend(st.last);
}

void rline(rheader_state& st, const char* line)
{
    const session_t* s = cursession();
    const char* addr = rline_addr(line);
    // In R:yymmdd/hhmmz the 'z' stands at index 13: 2 for R:, 6 for the date, 1 for the slash and
    // 4 for the time. The length test keeps the index inside the line.
    if (!s->userboard && addr && !std::strcmp(addr, par.boxadress) && std::strlen(line) > 13 && line[13] == 'z') {
        trace(0, "writetext", "loop %s>%s@%s $%s", s->from, s->to, s->at, s->bid);
        // When the box itself is the user of the session, the loop is traced but not flagged.
        if (strcasecmp(s->usercall, par.boxcall)) st.loop = true;
    }
    // With three R: lines the hook gets hops 0 and 1 from here with origin 0, then hops 2 with
    // origin 1 from end_header.
    if (st.count) routing(st.last, st.count - 1, 0);
    const char* b = std::strstr(line, "$:");
    // Only the length of the session's own bid is compared, so a longer one that begins with it
    // still matches. The first difference is logged, later ones are passed over.
    if (!st.bidlogged && b && std::strncmp(b + 2, s->bid, std::strlen(s->bid))) {
        char rbid[16];
        word_at(b + 2, rbid, 12, "");
        char text[LOGLINE + 1];
        std::snprintf(text, sizeof text, "%-6s>%-8s@%.22s~%-6s $%-.12s->%-.12s", s->from, s->to, s->at, s->tilde,
                      s->bid, rbid);
        swaplog(text);
        st.bidlogged = true;
    }
    keep_last(st, line);
    ++st.count;
}

// A name "(...)" of 2 to 14 letters, blanks and '-' becomes the sender's name
// when the user database has none.
void learn_name(const char* line)
{
    const session_t* s = cursession();
    if (!stristr(line, s->from)) return;
    const char* open = std::strchr(line, '(');
    const char* close = open ? std::strchr(open, ')') : nullptr;
    if (!close) return;
    // The brackets are not counted: (Jo) gives 2 and just passes, () gives 0 and is refused.
    const int len = int(close - open - 1);
    if (len < NAMEMIN || len > NAMEMAX) return;
    for (const char* p = open + 1; p < close; ++p)
        if (!std::isalpha(static_cast<unsigned char>(*p)) && *p != ' ' && *p != '-') return;
    char name[NAMEMAX + 1];
    std::snprintf(name, sizeof name, "%.*s", len, open + 1);
    user_t u{};
    char call[10];
    std::snprintf(call, sizeof call, "%s", s->from);
    if (validcall(call) && (loaduser(call, &u, 0) != 1 || !u.name[0])) setwpname(call, name);
}

void mismatch(const char* what, const char* word)
{
    const session_t* s = cursession();
    char text[LOGLINE + 1];
    std::snprintf(text, sizeof text, "%-6s>%-8s@%.22s~%-6s $%-12s %s%s", s->from, s->to, s->at, s->tilde, s->bid,
                  what, word);
    swaplog(text);
}

// The recipient and its address in a line; 0 when the line names none.
int check_to(const char* line)
{
    const session_t* s = cursession();
    const char* p = stristr(line, "to: ");
    int skip = 4;
    if (!p && !std::strncmp(line, "to ", 3)) {
        p = line;
        skip = 3;
    }
    if (!p) return 0;
    char word[10];
    word_at(p + skip, word, 8, "@");
    // A recipient of six characters is compared over those six alone, so N0CALL-7 in the line
    // still matches N0CALL.
    const bool same = std::strlen(s->to) == 6 ? !strncasecmp(word, s->to, 6) : !strcasecmp(word, s->to);
    if (!same) mismatch("to: ", word);
    const char* a = std::strchr(line, '@');
    // Both addresses are compared up to their first dot. A line without '@' leaves box empty,
    // which is a mismatch unless the message has no address either.
    char box[10] = "";
    if (a) word_at(a + 1, box, 8, ".");
    char first[sizeof s->at];
    std::snprintf(first, sizeof first, "%s", s->at);
    cut_at(first, '.');
    if (strcasecmp(box, first)) mismatch("@: ", box);
    return 1;
}

void to_not_found(const rheader_state& st)
{
    char what[40];
    std::snprintf(what, sizeof what, "from: %s", st.fromword);
    mismatch(what, " to: not found");
}

void end_header(rheader_state& st, const char* line)
{
    session_t* s = cursession();
    st.inheader = false;
    if (st.count) {
        if (const char* lt = std::strstr(st.last, "LT:")) {
            const long days = std::strtol(lt + 3, nullptr, 10);
            if (days >= 0 && days <= 999) s->lifetime = std::int16_t(days);
        }
        routing(st.last, st.count - 1, 1);
    }
    s->msgsize = 0;
    s->pcfield = 0;
    if (!begins_from(line)) return;
    learn_name(line);
    if (s->userboard) return;
    const char* sp = std::strchr(line, ' ');
    // The word also ends at '-', so "de n0call-7" yields n0call, which equals the sender N0CALL
    // because case is ignored.
    word_at(sp ? sp + 1 : "", st.fromword, 6, "@-");
    if (strcasecmp(st.fromword, s->from)) mismatch("from: ", st.fromword);
    if (!check_to(line)) st.want_to = true;
}

} // namespace

// Logging has a side effect: outside user boards it also sets the session's boardlife to the
// configured swap value.
void swaplog(const char* text)
{
    session_t* s = cursession();
    char line[LOGLINE + 1];
    std::snprintf(line, sizeof line, "%s", text);
    tracefile("swap.vmr", line);
    if (s && !s->userboard) s->boardlife = std::int16_t(par.defswaplf);
}

void rheader_line(rheader_state& st, const char* line)
{
    // This test must come before the one on inheader, which is already false once a recipient is
    // awaited.
    if (st.want_to) {
        st.want_to = false;
        if (!check_to(line)) to_not_found(st);
        return;
    }
    if (!st.inheader) return;
    if (is_rline(line)) rline(st, line);
    else end_header(st, line);
}

void rheader_end(rheader_state& st)
{
    if (st.want_to) to_not_found(st);
    st.want_to = false;
}

} // namespace vm
