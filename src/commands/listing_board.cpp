// listing_board.cpp — the lines of one board or mailbox: which records a
// user may see, from where to where, and what to say when nothing was shown.
#include "commands/listing.h"

#include "commands/cmdoptions.h"
#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/callcheck.h"
#include "kernel/fileutil.h"
#include "kernel/fname.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "store/board.h"
#include "store/index.h"
#include "store/pattern.h"
#include "users/userdb.h"

#include <cstring>

namespace vm {

namespace {

// Byte offsets into one fixed-width index record, counted from 0. The tests below read these bytes
// straight from the record without parsing it, so they have to change together with the record
// layout.
constexpr int FROMPOS = 8;
constexpr int MARKPOS = 14;
constexpr int READPOS = 22;
constexpr int HOLDPOS = 62;
constexpr int DASHPOS = 77;

bool has(std::uint32_t options, char letter)
{
    return (options & optbit(letter)) != 0;
}

// callcheck() gets a local copy cut to 11 characters, so the caller's text stays as it was. Empty
// text is not a call.
bool iscall(const char* text)
{
    char probe[12];
    std::snprintf(probe, sizeof probe, "%s", text);
    return probe[0] && callcheck(probe);
}

// The first seven bytes of a record are the message's file name, and f2time() derives the time
// from it. A failed read, or a name with a blank or control character in it, gives 0, which
// first_after() treats as not newer.
std::int32_t time_at(FILE* f, long i)
{
    char name[8] = {};
    if (std::fseek(f, i * INDEXRECORD, SEEK_SET) != 0 || std::fread(name, 1, 7, f) != 7) return 0;
    for (char c : name)
        if (c && c <= ' ') return 0;
    return f2time(name);
}

// rec is terminated before the read, so it ends in a zero byte even when the read fails or comes
// up short.
int read_at(FILE* f, long i, char (&rec)[INDEXRECORD + 1])
{
    rec[INDEXRECORD] = 0;
    return std::fseek(f, i * INDEXRECORD, SEEK_SET) == 0 &&
           std::fread(rec, 1, INDEXRECORD, f) == INDEXRECORD;
}

// Option V shows records whatever their mark; without it only those marked '>' count.
bool visible(const char* rec, std::uint32_t options)
{
    return rec[MARKPOS] == '>' || has(options, 'V');
}

// Index of the M-th visible record counted from the end (0 when there are fewer).
long last_visible(FILE* f, long count, long m, std::uint32_t options)
{
    char rec[INDEXRECORD + 1];
    long seen = 0;
    // With the marks > - > > and m = 2 the walk counts record 3, then record 2, and returns index
    // 2. An m of 0 or less stops at the newest visible record, because seen is already 1 there.
    for (long i = count - 1; i >= 0; --i) {
        if (!read_at(f, i, rec)) break;
        if (visible(rec, options) && ++seen >= m) return i;
    }
    return 0;
}

// Lets listboard() tell a range that lies outside the board (message 51) from a board with nothing
// to show.
bool any_visible(FILE* f, long count, std::uint32_t options)
{
    char rec[INDEXRECORD + 1];
    for (long i = 0; i < count; ++i)
        if (read_at(f, i, rec) && visible(rec, options)) return true;
    return false;
}

// A broken index is removed so that the check below makes it anew.
void drop_broken(const char* listpath)
{
    FILE* f = s_fopen(listpath, "srb");
    if (!f) return;
    char rec[INDEXRECORD];
    const std::size_t n = std::fread(rec, 1, sizeof rec, f);
    s_fclose(f);
    // An index too short for even one record cannot be checked any further and goes as well.
    if (n < sizeof rec) {
        trace(1, "preparedir", "len0 %s", listpath);
        // Only the first record is tested: the separators '<' at offset 7 and '~' at offset 23
        // have to be in place.
        s_erase(listpath);
    } else if (rec[7] != '<' || rec[23] != '~') {
        trace(1, "preparedir", "defect %s", listpath);
        s_erase(listpath);
    }
}

// What one board's listing counted beside the lines it printed.
struct listcount {
    long printed = 0;
    // Records refused by the search pattern; report_empty() answers them with message 31.
    long searchhidden = 0;
    // Read messages left out by option G; in report_empty() they take precedence over
    // searchhidden.
    long readhidden = 0;
};

// The visibility tests of one record, in their order; 1 shown.
int passes(const char* rec, const regex_t* rx, int lock, bool board, std::uint32_t o,
           listcount& c)
{
    const session_t* s = cursession();
    if (rx) {
        // Two bytes more than a record, for the newline and the zero byte when no trailing blanks
        // are trimmed.
        char text[INDEXRECORD + 2];
        std::memcpy(text, rec, INDEXRECORD);
        int n = INDEXRECORD;
        while (n > 0 && static_cast<unsigned char>(text[n - 1]) <= ' ') --n;
        text[n++] = '\n';
        text[n] = 0;
        if (!regex_match(*rx, text)) {
            ++c.searchhidden;
            return 0;
        }
    }
    // Under a read lock a user still sees the messages they sent. Lock 2 allows nothing beyond
    // that, while other locks also let through messages already marked 'R'. Sysops skip the test.
    if (lock && !s->sysop) {
        char from[7];
        std::memcpy(from, rec + FROMPOS, 6);
        from[6] = 0;
        rtrim(from);
        if (std::strcmp(from, s->usercall) != 0 && (lock == 2 || rec[READPOS] != 'R')) return 0;
    }
    if (has(o, 'G') && s->userboard && rec[READPOS] == 'R') {
        ++c.readhidden;
        return 0;
    }
    if (!has(o, 'V') && rec[MARKPOS] != '>') return 0;
    // Both bytes must match before option P drops the record; one of them alone keeps it in the
    // list.
    if (has(o, 'P') && rec[HOLDPOS] == '!' && rec[DASHPOS] == '-') return 0;
    // The reject test applies to boards only, and a search switches it off, so a search also finds
    // records that a plain listing leaves out.
    if (!rx && board && reject_record(rec)) return 0;
    return 1;
}

// Message 52, 31 or 53 for a listing that printed nothing.
void report_empty(const listcount& c)
{
    const session_t* s = cursession();
    char text[64];
    if (s->userboard) {
        char home[40] = "";
        const int confirmed = mybbsquery(s->mailboard, home, 0);
        // '@' stands before a confirmed home BBS, '?' before an unconfirmed one; listheader() uses
        // the same signs.
        if (home[0]) std::snprintf(text, sizeof text, "%s %c %s", s->mailboard, confirmed ? '@' : '?', home);
        else std::snprintf(text, sizeof text, "%s @ ???", s->mailboard);
    } else {
        std::snprintf(text, sizeof text, "%s", s->fullboard);
    }
    if (c.readhidden) putm(52, text);
    else if (c.searchhidden) putm(31);
    else putm(53, text);
}

// The read lock that limits a listing of someone else's mailbox; 0 none.
int readlock_of(const session_t* s)
{
    if (!s->userboard || !std::strcmp(s->mailboard, s->usercall)) return 0;
    int lock = getreadlock(s->mailboard);
    if (lock != 1 && s->user.rlimit) lock = s->user.rlimit;
    return lock;
}

} // namespace

std::uint32_t listoptions()
{
    session_t* s = cursession();
    if (!s) return 0;
    // Clears the lowest bit of a listing kind below OPT_CHECK, so 5 becomes 4 and 4 stays 4. Kinds
    // from OPT_CHECK on and negative ones are left alone.
    if (s->optkind >= 0 && s->optkind < OPT_CHECK) s->optkind = std::int16_t(s->optkind & ~1);
    setoptions();
    return s->options;
}

// Binary search for the first record newer than since, which needs the index in ascending order of
// time. With times 10, 20, 20, 30 and since = 20, mid is 2, then 3, and the result is 3. When
// nothing is newer the result is count.
long first_after(FILE* index, long count, std::int32_t since)
{
    long lo = 0, hi = count;
    while (lo < hi) {
        const long mid = lo + (hi - lo) / 2;
        if (time_at(index, mid) > since) hi = mid;
        else lo = mid + 1;
    }
    return lo;
}

// Selects the board in the session, has its index brought up to date and returns it open for
// reading, or null. The caller closes it with s_fclose(). An unknown board is reported only when
// report is set.
FILE* preparedir(const char* name, int report)
{
    setfuncname("preparedir");
    session_t* s = cursession();
    if (!s || !name) return nullptr;
    const int n = selectboard(name, s->sysop);
    if (n == 0 || !s->boardpath[0]) {
        if (report) putm(35, name);
        return nullptr;
    }
    xsnprintf(s->dirmask, sizeof s->dirmask, "%s/*.*", s->boardpath);
    xsnprintf(s->listpath, sizeof s->listpath, "%s/list.vmr", s->boardpath);
    if (n == -1) return nullptr;               // a call without a mailbox yet
    if (filetime(s->listpath)) drop_broken(s->listpath);
    createdirlist(0);
    return s_fopen(s->listpath, "lrb");
}

// Returns the number of lines printed, 0 when there were none and -1 when no board could be
// selected. With single set an empty result is explained to the user; loops over many boards pass
// 0 and stay silent. lastheader carries the last board name printed from call to call, so a header
// is not repeated.
long listboard(const char* name, int single, const char* search, char* lastheader)
{
    setfuncname("listboard");
    session_t* s = cursession();
    if (!s || !name) return -1;
    s->to[0] = s->origto[0] = 0;
    FILE* f = preparedir(name, single);
    // A call without a mailbox has no index but does have a mailboard name. It goes on with count
    // 0, so that a single listing can still report it as empty.
    if (!f && !s->mailboard[0]) return -1;
    const std::uint32_t o = listoptions();
    long count = 0;
    if (f && std::fseek(f, 0, SEEK_END) == 0) count = std::ftell(f) / INDEXRECORD;
    long first = 0;
    long to = s->rangeto;
    // The start comes from one of three sources: a time, a first number counted from 1, or, when
    // rangefrom is below 1, the rangeto newest visible messages. In the last case rangeto is a
    // count and no end, so the end is opened with -1.
    if (s->checksince) {
        first = f ? first_after(f, count, s->checksince) : 0;
    } else if (s->rangefrom >= 1) {
        first = s->rangefrom - 1;
    } else {
        first = f ? last_visible(f, count, s->rangeto, o) : 0;
        to = -1;
    }
    listcount c;
    // Without an index count is 0 and first is at least 0, so this return also keeps a null f away
    // from the reads below.
    if (first >= count) {
        if (single) {
            if (f && any_visible(f, count, o)) putm(51);
            else report_empty(c);
        }
        if (f) s_fclose(f);
        return 0;
    }
    regex_t rx;
    const bool searching = search && search[0];
    if (searching) {
        regex_init(rx, 0);
        regex_compile(rx, search);
    }
    const int lock = readlock_of(s);
    const bool board = !iscall(s->mailboard);
    char rec[INDEXRECORD + 1];
    bool listed = true;
    std::fseek(f, first * INDEXRECORD, SEEK_SET);
    for (long i = first; i < count && listed; ++i) {
        if (to != -1 && i + 1 > to) break;
        if (std::fread(rec, 1, INDEXRECORD, f) != INDEXRECORD) break;
        rec[INDEXRECORD] = 0;
        if (passes(rec, searching ? &rx : nullptr, lock, board, o, c)) {
            // The header waits for the first record that passes, so a board with nothing to show
            // prints no header. When listheader() returns 0 the listing ends without a line.
            if (c.printed == 0 && !(lastheader && !std::strcmp(lastheader, s->fullboard))) {
                if (!listheader()) break;
                if (lastheader) std::snprintf(lastheader, BOARDNAMELEN + 1, "%.*s", BOARDNAMELEN, s->fullboard);
            }
            // The number is the position in the index, counted from 1 and including hidden
            // records, so options and searches do not change a message's number.
            listline(i + 1, rec);
            ++c.printed;
        }
        // Asked for hidden records too, so a long search without hits can be stopped.
        if (stoptest()) listed = false;
    }
    s_fclose(f);
    if (c.printed == 0 && single) report_empty(c);
    return c.printed;
}

} // namespace vm
