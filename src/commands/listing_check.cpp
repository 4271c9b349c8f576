// listing_check.cpp — CHECK: the newest bulletins of all boards from the
// check list, one line each, newest first, numbered by position (or by FBB
// check number in the user's FBB check mode).
#include "commands/listing.h"

#include "commands/cmdoptions.h"
#include "commands/output.h"
#include "commands/session.h"
#include "kernel/strutil.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "store/checklist.h"
#include "store/index.h"
#include "store/pattern.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace vm {

namespace {

constexpr unsigned LINEROOM = 200;
// The largest size that fits five digits; anything above is shown in units of 1024 bytes.
constexpr unsigned long KSIZE_FROM = 99999;
constexpr int NUMCOL = 21;            // the board number ends in this column
constexpr int NUMCOL_WIDE = 24;       // with option X or for an HTML session
// Limit for the columns before the title, which come to 41 characters when each value fits its
// width. Longer values cannot push the title beyond this point.
constexpr int FBBHEAD = 72;

bool has(std::uint32_t options, char letter)
{
    return (options & optbit(letter)) != 0;
}

bool html(const session_t* s)
{
    return !std::strcmp(s->uplink, "HTTP");
}

// Appends to a buffer owned by the caller. The size must be at least 1, since the constructor
// already writes a zero byte; checkline() turns a size of 0 away first.
struct linebuf {
    char* text;
    unsigned size;
    unsigned len = 0;
    linebuf(char* out, unsigned n) : text(out), size(n) { text[0] = 0; }
    void add(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (len + 1 >= size) return;
        va_list ap;
        va_start(ap, format);
        const int n = std::vsnprintf(text + len, size - len, format, ap);
        va_end(ap);
        // vsnprintf() returns the length it wanted, not what it stored. With size 200, len 190 and
        // 30 characters to add, len has to become 199 and not 220.
        if (n > 0) len = std::min<unsigned>(len + unsigned(n), size - 1);
    }
    void cut(unsigned n)
    {
        if (len > n) {
            len = n;
            text[n] = 0;
        }
    }
};

// Both forms take six characters: 99999 gives "99999 " and 100000 gives "  97k ". Negative sizes
// count as 0.
void sizecolumn(linebuf& l, const session_t* s)
{
    const auto size = static_cast<unsigned long>(s->msgsize > 0 ? s->msgsize : 0);
    if (size > KSIZE_FROM) l.add("%4luk ", size / 1024);
    else l.add("%5lu ", size);
}

// "%-7s> %s" with sender and board, padded so that the number ends in its column.
void prefix(linebuf& l, const session_t* s, long number, int numcol)
{
    char num[16];
    std::snprintf(num, sizeof num, "%lu", static_cast<unsigned long>(number));
    l.add("%-7s> ", s->from);
    // With numcol 21, a sender of up to 7 characters (9 with "> ") and the number 1234, room is 21
    // - 9 - 4 - 1 = 7. The board takes 7 and a blank, and the number ends in column 21. A longer
    // number shortens the board name, down to nothing.
    int room = numcol - int(l.len) - int(std::strlen(num)) - 1;
    if (room < 0) room = 0;
    l.add("%-*.*s ", room, room, s->to);
    l.add("%s ", num);
}

// A fixed set of columns that ignores the option letters for columns and matches the FBB heading
// in heading().
void fbbline(linebuf& l, const session_t* s, std::int32_t time, unsigned max)
{
    l.add("%c ", s->msgtype ? s->msgtype : '?');
    sizecolumn(l, s);
    l.add("%-8s", s->to);
    l.add("@%-6s ", s->at);
    l.add("%-7s", s->from);
    l.add("%9s ", datestr(time, 1));
    l.cut(FBBHEAD);
    l.add("%s", s->subject);
    l.cut(max);
}

// The columns stand in the order checkline() prints them, so a change to one needs the same change
// in the other.
void heading(const session_t* s, std::uint32_t o)
{
    if (s->user.fbbcheckmode) {
        putf("#MSG   T Bytes To      @BBS    From   Date      Title\n\n");
        return;
    }
    if (!has(o, 'J')) return;
    putf(has(o, 'A') ? "     # " : "    # ");
    putm(59);
    // Three blanks for the difference between NUMCOL_WIDE and NUMCOL, under the same condition as
    // in checkline().
    if (has(o, 'X') || html(s)) putf("   ");
    if (has(o, 'D')) {
        putm(43);
        if (has(o, 'Y')) putf("   ");
    }
    if (has(o, 'T')) putm(44);
    if (has(o, 'F') || has(o, 'M')) putm(49);
    if (has(o, 'B')) putm(46);
    if (has(o, 'Z')) putm(45);
    if (has(o, 'S')) putf("  ");
    if (has(o, 'I')) putm(47);
    if (has(o, 'L')) putm(48);
    if (has(o, 'W')) putm(50);
    else putf("\n");
}

// Option R replaces the usual test instead of adding to it: then only marks 'L' and 'X' show, and
// V has no effect.
bool markshown(const char* rec, std::uint32_t o)
{
    const char mark = rec[14];
    if (has(o, 'R')) return mark == 'L' || mark == 'X';
    return mark == '>' || has(o, 'V');
}

} // namespace

// Formats the message whose fields are in the session, so index_load() must have run for it just
// before. The position is not printed here; it only affects the permitted length.
void checkline(long position, long number, std::int32_t time, char* out, unsigned size)
{
    const session_t* s = cursession();
    if (!s || !out || !size) return;
    const std::uint32_t o = s->options;
    const bool wide = has(o, 'A') || html(s);
    unsigned max = wide ? 72 : 73;
    // mbcheck() puts the position and a blank in front. Five digits and a blank plus 73 characters
    // make 79; a sixth digit takes one character from the text.
    if (position > 99999) --max;
    linebuf l(out, size);
    if (s->user.fbbcheckmode) {
        fbbline(l, s, time, wide ? 72 : 73);
        rtrim(out);
        return;
    }
    prefix(l, s, number, has(o, 'X') || html(s) ? NUMCOL_WIDE : NUMCOL);
    if (has(o, 'D')) l.add("%s ", datestr(time, listdateform(o)));
    if (has(o, 'T')) l.add("%-5.5s ", datestr(time, 3));
    if (has(o, 'F')) l.add("%-6s @", s->tilde);
    if (has(o, 'M')) l.add("%-6s ", s->at);
    if (has(o, 'B')) sizecolumn(l, s);
    if (has(o, 'Z')) l.add("%4u ", unsigned(s->pcfield));
    if (has(o, 'S')) l.add("%c ", s->msgtype ? s->msgtype : '?');
    if (has(o, 'I')) l.add("$%-12s ", s->bid);
    if (has(o, 'L')) l.add("%3d ", int(s->lifetime));
    if (has(o, 'W')) l.add("%s", s->subject);
    l.cut(max);
    rtrim(out);
}

// Takes s->options as the caller left them. A since of 0 means no time limit.
void mbcheck(const char* pattern, std::int32_t since)
{
    setfuncname("mbcheck");
    session_t* s = cursession();
    if (!s) return;
    const char* p = pattern ? pattern : "";
    // Drops a leading "< ", so "< DX" searches for DX.
    if (p[0] == '<' && p[1] == ' ') p += 2;
    p += skip_blanks(p);
    const std::uint32_t o = s->options;
    const bool fbb = s->user.fbbcheckmode != 0;
    long from = s->rangefrom;
    long to = s->rangeto;
    // A single number arrives as a range with equal ends and means that many of the newest: 20-20
    // becomes 1-20.
    if (!s->rangegiven || from == to || from < 1) from = 1;
    checkreader r;
    if (!r.open("mbcheck")) return;
    // Also covers an empty check list, as from is at least 1 here.
    if (r.records() < from) {
        putm(60, r.records());
        return;
    }
    regex_t rx;
    const bool searching = p[0] != 0;
    if (searching) {
        regex_init(rx, 0);
        regex_compile(rx, p);
    }
    heading(s, o);
    std::int32_t number = 0;
    long position = 0;
    while (const char* rec = r.prev(number)) {
        // Counts before any test, so hidden records use up a position and the numbers do not
        // depend on options or search.
        ++position;
        if (to != -1 && position > to) break;
        if (position < from || !markshown(rec, o)) continue;
        if (searching) {
            char text[INDEXRECORD + 2];
            std::memcpy(text, rec, INDEXRECORD);
            int n = INDEXRECORD;
            while (n > 0 && static_cast<unsigned char>(text[n - 1]) <= ' ') --n;
            text[n++] = '\n';
            text[n] = 0;
            if (!regex_match(rx, text)) continue;
        } else if (reject_check(rec)) {
            continue;
        }
        if (checkrecord_shortboard(rec) && !s->sysop) continue;
        const std::int32_t time = checkrecord_time(rec);
        // The list runs from new to old, so the first record older than since ends it. The newest
        // record is exempt from the time limit.
        if (since && position > 1 && time < since) break;
        // Fills the session fields that the type test and checkline() read, so it has to come
        // before both.
        index_load(rec);
        // Messages other than bulletins show only with option S, and not at all in FBB mode.
        if (s->msgtype != 'B' && (fbb || !has(o, 'S'))) continue;
        char line[LINEROOM];
        // Counted from the old end of the list: with 500 records position 1 gets FBBBASE + 499.
        // After one more record is added the same message is at position 2 of 501 and keeps that
        // number.
        const long fbbnumber = r.records() + FBBBASE - position;
        checkline(position, number, time, line, sizeof line);
        if (fbb) putf(has(o, 'A') ? "%6lu %s\n" : "%5lu %s\n", static_cast<unsigned long>(fbbnumber), line);
        else putf(has(o, 'A') ? "%6lu %s\n" : "%5lu %s\n", static_cast<unsigned long>(position), line);
        if (stoptest()) break;
    }
}

} // namespace vm
