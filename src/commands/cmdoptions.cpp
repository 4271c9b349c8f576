// cmdoptions.cpp — option letters and message-number ranges.
#include "commands/cmdoptions.h"

#include "commands/output.h"
#include "commands/session.h"
#include "kernel/task.h"

#include <cctype>
#include <cstring>

namespace vm {

namespace {

// Turns the leading option words and the message range of a command line into session fields.
// scanoptions records which letters were set or removed, and setoptions later merges them with the
// user's stored mask, so it must run after scanoptions. scanrange works on the same line and
// passes over words that are no range. Both scanners blank what they take, so the rest can be
// parsed as plain arguments.
bool isletter(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool isdigit_(char c)
{
    return c >= '0' && c <= '9';
}

// Reads at most 9 digits (no overflow); -1 when there are none or too many.
long readnumber(const char*& p)
{
    long v = 0;
    int n = 0;
    while (isdigit_(*p)) {
        if (++n > 9) return -1;
        v = v * 10 + (*p++ - '0');
    }
    return n ? v : -1;
}

// A whole word [p, end) as a range; 1 when it is one.
int parserange(const char* p, const char* end, long& from_r, long& to_r)
{
    long from, to;
    if (*p == '-') {
        ++p;
        from = 0;
        to = readnumber(p);
        if (to < 0) return 0;
    } else {
        // A leading 0 is refused, so "0-5" and "05" are no ranges; a start of 0 comes only from
        // the "-5" form.
        if (*p < '1' || *p > '9') return 0;
        from = readnumber(p);
        if (from < 0) return 0;
        to = from;
        if (*p == '-') {
            ++p;
            // -1 stands for an open end: "5-" gives 5 and -1, which the order check below lets
            // through.
            to = -1;
            if (isdigit_(*p)) {
                to = readnumber(p);
                if (to < 0) return 0;
            }
        }
    }
    // Trailing characters make the word something else, such as "5x" or "5-9a".
    if (p != end) return 0;
    if (to != -1 && to < from) return 0;
    from_r = from;
    to_r = to;
    return 1;
}

} // namespace

void scanoptions(char* line)
{
    session_t* s = cursession();
    if (!s) return;
    std::uint32_t set = 0, removed = 0;
    char* p = line;
    while (p && *p) {
        while (*p == ' ') ++p;
        if (p[0] != '-' || !isletter(p[1])) break;
        *p++ = ' ';
        while (isletter(*p)) {
            const std::uint32_t bit = optbit(char(std::toupper(static_cast<unsigned char>(*p))));
            *p++ = ' ';
            // The '-' belongs to the letter before it. In "-a-b" it removes A, and the loop goes
            // on to set B.
            if (*p == '-') {
                removed |= bit;
                *p++ = ' ';
            } else {
                set |= bit;
                if (*p == '+') *p++ = ' ';
            }
        }
    }
    s->optset = set;
    s->optkeep = ~removed;
}

int setoptions()
{
    session_t* s = cursession();
    if (!s) return 0;
    if (s->optkind < 0 || s->optkind > 7) s->optkind = 0;
    // Even kinds 0, 2 and 4 move to the odd mailbox variant next to them. An odd kind stays, so a
    // second call changes nothing.
    if (s->optkind % 2 == 0 && s->optkind < 6 && s->userboard) s->optkind += 1;
    // Set letters are merged last and win over removed ones. With A and B in the mask (3), "-a-c"
    // gives (3 & ~1) | 4 = 6, which is B and C.
    s->options = (s->user.optmask[s->optkind] & s->optkeep) | s->optset;
    if (!s->nopaging) s->nopaging = (s->options & optbit('C')) ? 1 : 0;
    return s->nopaging;
}

void scanrange(char* line)
{
    session_t* s = cursession();
    if (!s) return;
    s->rangefrom = 1;
    s->rangeto = -1;
    s->rangegiven = 0;
    if (!line) return;
    char* p = line;
    while (*p) {
        while (*p == ' ') ++p;
        if (!*p) break;
        char* end = p;
        while (*end && *end != ' ') ++end;
        long from, to;
        if (parserange(p, end, from, to)) {
            s->rangefrom = std::int32_t(from);
            s->rangeto = std::int32_t(to);
            s->rangegiven = 1;
            const char* rest = end;
            while (*rest == ' ') ++rest;
            // Blanking keeps the words behind the range in place; a range at the end is cut off,
            // together with its trailing blanks.
            if (*rest) std::memset(p, ' ', std::size_t(end - p));
            else *p = 0;
            return;
        }
        p = end;
    }
}

int refuseinjob(int job)
{
    const session_t* s = cursession();
    if (!s || s->job != job) return 0;
    const tcb* t = curtcb();
    putm(81, t ? t->inputline : "");
    return 1;
}

} // namespace vm
