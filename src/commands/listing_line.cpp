// listing_line.cpp — one line of DIR and LIST, and the header above a
// board's lines. The columns and their order are fixed; the option letters
// only switch them on and off, so every user's lines of one board line up.
#include "commands/listing.h"

#include "commands/cmdoptions.h"
#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/callcheck.h"
#include "kernel/fname.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "store/index.h"
#include "users/userdb.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <strings.h>

namespace vm {

namespace {

constexpr int LINEMAX = 74;          // characters of a line after its number
// The largest size that fits six digits.
constexpr unsigned long KBYTES_FROM = 999999;
constexpr unsigned LINEROOM = 200;

bool has(std::uint32_t options, char letter)
{
    return (options & optbit(letter)) != 0;
}

// Appends formatted text, never beyond the buffer.
struct linebuf {
    char text[LINEROOM] = {};
    unsigned len = 0;
    void add(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (len >= sizeof text - 1) return;
        va_list ap;
        va_start(ap, format);
        const int n = std::vsnprintf(text + len, sizeof text - len, format, ap);
        va_end(ap);
        // The result of vsnprintf() can exceed the room left, so len is held at the last usable
        // position, where the zero byte stands.
        if (n > 0) len = std::min<unsigned>(len + unsigned(n), sizeof text - 1);
    }
};

// Later tests override earlier ones: a set markchar wins, then 'H', 'r' and 'R', and the character
// chosen first remains only if none applies.
char markof(const session_t* s, std::uint32_t options)
{
    char mark = s->userboard || has(options, 'R') ? ')' : ' ';
    if (s->readflag) mark = 'R';
    if (s->msgflags[2] == '1') mark = 'r';
    if (s->msgflags[0] != '!') mark = 'H';
    if (s->markchar) mark = s->markchar;
    return mark;
}

void sizecolumn(linebuf& l, const session_t* s)
{
    const auto size = static_cast<unsigned long>(s->msgsize > 0 ? s->msgsize : 0);
    // 999999 prints as "999999 " and 1000000 as "  976k ", seven characters each. A POP3 session
    // gets the full number of bytes at any size.
    if (size > KBYTES_FROM && std::strcmp(s->uplink, "POP3") != 0) l.add("%5luk ", size / 1024);
    else l.add("%6lu ", size);
}

// Follows the column order of listline(); a column moved or widened there has to be changed here
// too.
void columnheader(std::uint32_t o)
{
    putf("  ");
    putm(40);
    if (has(o, 'K')) putf(" ");
    if (has(o, 'A')) putm(41);
    if (has(o, 'E')) {
        putf("  ");
        putm(42);
    }
    if (has(o, 'D')) {
        putm(43);
        if (has(o, 'Y')) putf("   ");
    }
    if (has(o, 'T')) putm(44);
    if (has(o, 'Z')) putm(45);
    if (has(o, 'B')) {
        putf(" ");
        putm(46);
    }
    if (has(o, 'I')) putm(47);
    if (has(o, 'L')) {
        putm(48);
        putf(" ");
    }
    if (has(o, 'F') || has(o, 'M')) {
        putm(49);
        putf("  ");
    }
    if (has(o, 'X')) putf(" ");
    if (has(o, 'W')) putm(50);
    else putf("\n");
    putlf();
}

} // namespace

// Form number for datestr(): 8 for the user's dirformat plus 1 for option Y, so the results are 0,
// 1, 8 and 9. checkline() uses it too, which keeps the dates of both lists alike.
int listdateform(std::uint32_t options)
{
    const user_t* u = curuser();
    return 8 * (u && u->dirformat ? 1 : 0) + (has(options, 'Y') ? 1 : 0);
}

// Finds the first line of boardinf.vmr that begins with leaf as a whole word, ignoring case, and
// copies the text behind it. Returns 1 when found, otherwise 0 with out empty, so size must be at
// least 1.
int boardinfo(const char* leaf, char* out, unsigned size)
{
    out[0] = 0;
    FILE* f = s_fopen("boardinf.vmr", "srt");
    if (!f) return 0;
    const std::size_t n = std::strlen(leaf);
    char line[256];
    int found = 0;
    while (!found && std::fgets(line, sizeof line, f)) {
        cut_lineend(line);
        // The character behind the name must be a blank or the end, so DX does not match a line
        // for DXNEWS. An empty leaf would match every line and is excluded.
        if (n == 0 || strncasecmp(line, leaf, n) != 0 || (line[n] && line[n] > ' ')) continue;
        const char* text = line + n;
        text += skip_blanks(text);
        std::snprintf(out, size, "%s", text);
        rtrim(out);
        found = 1;
    }
    s_fclose(f);
    return found;
}

// Prints one message under the given number. The columns come from session fields, which
// index_load() fills from a full index record.
void listline(long number, const char* record)
{
    session_t* s = cursession();
    if (!s || !record) return;
    // A zero byte at offset 7 and none before it means a bare file name. Then only the time is
    // derived from it and the session fields are used as they stand; an index record has '<' at
    // that place.
    const bool mailname = std::memchr(record, 0, 8) == record + 7;
    const std::int32_t t = mailname ? f2time(record) : index_load(record);
    const std::uint32_t o = s->options;
    linebuf l;
    if (has(o, 'K')) l.add("%c ", markof(s, o));
    if (has(o, 'A')) l.add("%-6s ", s->from);
    if (has(o, 'E')) l.add("> %-8s ", s->to);
    if (has(o, 'D')) l.add("%s ", datestr(t, listdateform(o)));
    if (has(o, 'T')) l.add("%-5.5s ", datestr(t, 3));
    if (has(o, 'Z')) l.add("%4u ", unsigned(s->pcfield));
    if (has(o, 'B')) sizecolumn(l, s);
    if (has(o, 'I')) l.add("$%-12s ", s->bid);
    if (has(o, 'L')) l.add("#%-3d ", int(s->lifetime));
    // With option M the next column brings its own '@', so it is left out here.
    if (has(o, 'F')) l.add(has(o, 'M') ? "%-6s " : "%-6s @ ", s->tilde);
    if (has(o, 'M')) l.add("@%-6s ", callpart(s->at));
    if (has(o, 'X')) l.add(" ");
    if (has(o, 'P'))
        l.add("%c%c%c%c%c%c ", s->msgtype ? s->msgtype : '?', s->msgflags[0], s->msgflags[1],
              s->msgflags[2], s->msgflags[3], s->msgflags[4]);
    if (has(o, 'W')) l.add("%s", s->subject);
    // len keeps its old value after the cut, which does no harm as only the text is used from here
    // on.
    if (l.len > LINEMAX) l.text[LINEMAX] = 0;
    rtrim(l.text);
    putf("%4ld%s\n", number, l.text);
    // Gives other tasks a turn after each line, so shared tables may have changed when this
    // returns.
    wait_event(EV_SLICE);
}

// Returns 0 when the board is to be skipped, and listboard() then stops before its first line. A 1
// means go on, whether or not a header was printed.
int listheader()
{
    session_t* s = cursession();
    if (!s) return 0;
    const std::uint32_t o = s->options;
    char home[40] = "";
    int confirmed = 0;
    if (s->userboard) {
        confirmed = mybbsquery(s->mailboard, home, 0);
        // Tested before option H, so that N skips such mailboxes even when headers are switched
        // off.
        if (has(o, 'N') && home[0] && isboxcall(home) == 1) return 0;
    }
    if (has(o, 'H')) return 1;
    putm(39, s->fullboard);
    if (s->userboard && home[0]) putf(" %c %s", confirmed ? '@' : '?', home);
    // With altboardinfo the name, " - ", the description and the colon share one line; otherwise
    // the colon follows the name and the description gets the next line.
    if (!par.altboardinfo) putf(":\n");
    char info[160];
    if (!s->userboard && boardinfo(s->mailboard, info, sizeof info)) {
        if (par.altboardinfo) putf(" - %s", info);
        else putf("%s\n", info);
    }
    if (par.altboardinfo) putf(":\n");
    if (has(o, 'J')) columnheader(o);
    return 1;
}

} // namespace vm
