// change_driver.cpp — the one driver of every change command: ERASE (0),
// UNERASE (1), FORWARD (2), TRANSFER/CP (3), SETLIFETIME/LT (4), REPLY (5),
// COMMENT/FOLLOWUP (6), UNREAD (7) and the sysop's HOLD (8), applied to each
// message of a range of one board, or to the message read last.
//
// A user changes only messages he sent or that are addressed to him; the
// first message he may not change ends the command.
#include "store/read.h"

#include "commands/cmdoptions.h"
#include "commands/cmdtable.h"
#include "commands/output.h"
#include "commands/session.h"
#include "kernel/callcheck.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "store/board.h"
#include "store/index.h"
#include "store/mailfile.h"
#include "store/store_hooks.h"

#include <cstdlib>
#include <cstring>

namespace vm {

namespace {

constexpr int ARGLEN = 60;
constexpr int BOARDWORD = 18;
constexpr int SEARCHLEN = 30;
constexpr int ATLEN = 39;

struct change_t {
    int mode;
    int verbose;
    char arg[ARGLEN + 1];
    int days;
};

bool given(const session_t* s, char c) { return (s->optset & optbit(c)) != 0; }

void say(const change_t& c, int n) { if (c.verbose) putm(n); }

bool is_number(const char* word)
{
    if (*word == '-') ++word;
    return *word >= '0' && *word <= '9';
}

// The mode's argument: the text after its separator, or else the word after
// the board name; a lone word is the argument in modes 2 and 3, and in mode
// 4 when it is a number. Board and range are left in args.
void take_argument(char* args, change_t& c)
{
    const char sep = c.mode == 2 ? '@' : c.mode == 3 ? '>' : '#';
    if (char* at = std::strchr(args, sep)) {
        *at = 0;
        getword(at + 1, c.arg, ARGLEN);
        scanrange(args);
        return;
    }
    scanrange(args);
    char first[BOARDWORD + 1];
    char* second = args + (getword(args, first, BOARDWORD) - args);
    if (second[skip_blanks(second)]) {
        getword(second, c.arg, ARGLEN);
        *second = 0;
    } else if (first[0] && (c.mode != 4 || is_number(first))) {
        std::snprintf(c.arg, sizeof c.arg, "%s", first);
        args[0] = 0;
    }
}

// Checks and prepares the argument; 0 ends the command.
int prepare(session_t* s, change_t& c)
{
    if (c.mode == 2) {
        if (!c.arg[0]) return say(c, 23), 0;
        c.arg[ATLEN] = 0;
        if (call_weiterleiten(0, c.arg) == 0) {
            if (c.verbose) putm(18, c.arg);
            return 0;
        }
        const std::size_t n = strnlen(s->rpath, FWDLINE);
        std::memset(s->rpath + n, '.', FWDLINE - n);
        s->rpath[FWDLINE] = 0;
    } else if (c.mode == 3) {
        if (!c.arg[0]) return say(c, 27), 0;
        if (!read_hooks.transfer) return cmd_notyet("TRANSFER"), 0;
    } else if (c.mode == 4) {
        const char* digits = c.arg;
        if (!((*digits >= '0' && *digits <= '9') || (*digits == '-' && digits[1] >= '0')))
            return say(c, 25), 0;
        c.days = std::atoi(digits);
        if (c.days < 0) return say(c, 320), 0;
    }
    return 1;
}

bool permitted(const session_t* s, int mode)
{
    if (mode == 5 || mode == 6) return true;
    if (mode == 8) return s->sysop != 0;
    return mayalter() != 0;
}

// Mode 2 leaves erased and held messages alone (held ones unless H).
bool readdressable(session_t* s)
{
    const bool kind = s->msgtype == 'B' || s->userboard || !std::strcmp(s->to, "SYSOP");
    return !s->markchar && kind && (s->msgflags[0] == '!' || given(s, 'H'));
}

int apply(session_t* s, const change_t& c)
{
    switch (c.mode) {
    case 0: return !s->markchar && markerased(given(s, 'F') ? 'K' : 'E', 0, 0);
    case 1: return s->markchar && markerased(s->markchar, 1, 0);
    case 2:
        if (!readdressable(s)) return 0;
        if (given(s, 'H') && s->msgflags[0] != '!') {
            s->msgflags[0] = '!';
            writemailflags();
        }
        return change_address(c.arg);
    case 3:
        if (read_hooks.transfer(c.arg)) return 1;
        if (c.verbose) putm(161, c.arg);
        return 0;
    case 4: return !s->markchar && marklifetime(c.days);
    case 5: mbreply(0); return 1;
    case 6: mbreply(1); return 1;
    case 7: return markread(1);
    case 8: return mbhold();
    default: return 0;
    }
}

int modetext(int mode)
{
    static const int texts[] = {20, 21, 22, 26, 24, 0, 0, 361};
    return mode >= 0 && mode < 8 ? texts[mode] : 0;
}

void report(const change_t& c, int count)
{
    if (!c.verbose || c.mode == 5 || c.mode == 6) return;
    if (!count) putm(31);
    else if (c.mode == 8) count == 1 ? putm(162) : putm(163, count);
    else if (count == 1) putm(29, ms(modetext(c.mode)));
    else putm(30, count, ms(modetext(c.mode)));
}

} // namespace

int mbchange(char* args, int mode, int verbose)
{
    setfuncname("mbchange");
    session_t* s = cursession();
    if (!s || !args || mode < 0 || mode > 8) return 0;
    change_t c{mode, verbose, {}, 0};
    scanoptions(args);
    char search[SEARCHLEN + 1] = {};
    takequoted(args, search, sizeof search);
    strupr_ascii(args);
    if (mode == 2 || mode == 3 || mode == 4) take_argument(args, c);
    else scanrange(args);
    if (!prepare(s, c)) return 0;
    char board[BOARDWORD + 1];
    getword(args, board, BOARDWORD);
    long from = 0, to = 0;
    if (!s->rangegiven) {
        if (board[0] || s->nextnum < 1) return say(c, 19), 0;
        std::snprintf(board, sizeof board, "%s", s->nextboard);
        from = to = s->nextnum;
    } else if (board[0]) {
        char probe[BOARDWORD + 1];
        std::snprintf(probe, sizeof probe, "%s", board);
        if (!callcheck(probe)) completeboard(board);
        if (!board[0]) return 0;
    }
    // A change does not move the user to another board.
    char current[sizeof s->board];
    std::memcpy(current, s->board, sizeof current);
    const int opened = read_openboard(board);
    std::memcpy(s->board, current, sizeof current);
    if (!opened) return 0;
    setoptions();
    const long records = index_count(s->listpath);
    if (s->rangegiven) {
        to = s->rangeto < 0 || s->rangeto > records ? records : s->rangeto;
        from = s->rangefrom == 0 ? records - s->rangeto + 1 : s->rangefrom;
        if (from < 1) from = 1;
    }
    const std::uint8_t inmailbox = s->userboard;
    int count = 0;
    for (long i = from; i <= to && i <= records; ++i) {
        wait_event(EV_SLICE);
        char rec[INDEXRECORD + 1];
        if (!index_read(s->listpath, i, rec)) break;
        if (search[0] && !stristr(rec, search)) continue;
        index_load(rec);
        read_setpaths(rec);
        if (!permitted(s, mode)) {
            if (count) continue;
            say(c, 28);
            return 0;
        }
        count += apply(s, c) ? 1 : 0;
        s->userboard = inmailbox;
        if (stoptest()) break;
    }
    report(c, count);
    return count;
}

} // namespace vm
