// read_mbread.cpp — READ, NEXT and HEADER/KOPF: which messages of a board
// or mailbox are shown (range, erased ones, the mailbox owner's read lock,
// FBB check numbers), one after the other, each marked as read.
#include "store/read.h"

#include "commands/cmdoptions.h"
#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/callcheck.h"
#include "kernel/fileutil.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "store/board.h"
#include "store/index.h"
#include "users/userdb.h"

#include <cstdlib>
#include <cstring>

namespace vm {

namespace {

constexpr int BOARDWORD = 18;
constexpr const char* SEPARATOR =
    "-------------------------------------------------------------------------------";
constexpr int SEARCHLEN = 30;
constexpr long FBBBASE = 100000;
constexpr int MARK = 14;
constexpr int FROM = 8;
constexpr int READMARK = 22;
constexpr std::uint32_t HEADERLETTERS = letter_mask("ABDEFILMPRTUWYZ");

bool opt(const session_t* s, char c) { return (s->options & optbit(c)) != 0; }
bool given(const session_t* s, char c) { return (s->optset & optbit(c)) != 0; }

bool is_call(const char* text)
{
    char probe[BOARDWORD + 1];
    std::snprintf(probe, sizeof probe, "%s", text);
    return probe[0] && callcheck(probe);
}

// FBB check number n: board and number of that check-list entry. 0 none.
int fbbnumber(long n, char* board, int size, long& number_r)
{
    if (!read_hooks.checklinetoboard) return 0;
    const long records = filesize("check.vmr") / INDEXRECORD;
    // The hook counts from the newest entry, so the check number is turned round: with 500
    // records, 100001 asks for entry 499 and 100499 for entry 1.
    const char* where = read_hooks.checklinetoboard(records + FBBBASE - n);
    if (!where) return 0;
    char word[BOARDWORD + 1];
    const char* rest = getword(where, word, BOARDWORD);
    number_r = std::strtol(rest, nullptr, 10);
    if (!word[0] || !std::strcmp(word, "0") || number_r < 1) return 0;
    std::snprintf(board, std::size_t(size), "%s", word);
    return 1;
}

// The read-lock value for the current board: 0 none, 1 sent or read by the
// addressee, 2 sent by the reader.
int readlimit(const session_t* s)
{
    if (s->sysop || !s->userboard) return 0;
    // In another user's mailbox the owner's lock counts. The reader's own rlimit, when set,
    // replaces it unless the owner's lock is already 1.
    if (std::strcmp(s->mailboard, s->usercall)) {
        int limit = getreadlock(s->mailboard);
        if (limit != 1 && s->user.rlimit) limit = s->user.rlimit;
        return limit;
    }
    // In his own mailbox the user is limited only when userpw is at least 2 and the session has no
    // password confirmed.
    if (par.userpw >= 2 && !s->pwok) return s->user.readlock;
    return 0;
}

// Limits other than 1 and 2 hide nothing. Under both, the sender still sees his own message; limit
// 1 also lets through records that carry the "R" markread writes at byte 22.
bool lock_allows(const session_t* s, const char* rec, int limit)
{
    if (limit != 1 && limit != 2) return true;
    char from[7];
    std::snprintf(from, sizeof from, "%.6s", rec + FROM);
    rtrim(from);
    if (!std::strcmp(from, s->usercall)) return true;
    return limit == 1 && rec[READMARK] == 'R';
}

// Record of the n-th newest message, counting unmarked ones only unless V.
long nth_newest(const session_t* s, long records, long n)
{
    char rec[INDEXRECORD + 1];
    long seen = 0;
    // Walks back from the newest record. With 10 records, number 9 erased and n = 2, record 10
    // counts one, 9 is passed over and 8 is returned; with V it would be 9.
    for (long i = records; i >= 1; --i) {
        if (!index_read(s->listpath, i, rec)) break;
        if (rec[MARK] == '>' || opt(s, 'V')) ++seen;
        if (seen == n) return i;
    }
    // Record 0 does not exist, so the loop in mbread then shows nothing.
    return 0;
}

// Shows record i. 1 shown, 0 skipped as marked, -1 not shown otherwise.
int show_record(session_t* s, long i, int mode, const char* search, int limit, bool& first)
{
    char rec[INDEXRECORD + 1];
    if (!index_read(s->listpath, i, rec)) return -1;
    // Tested before the erase mark, so an erased message that does not match the search is not
    // counted as skipped.
    if (search[0] && !stristr(rec, search)) return -1;
    if (rec[MARK] != '>' && !s->sysop) return 0;
    if (!lock_allows(s, rec, limit)) return -1;
    // Kept across loading and display and put back before markread, which decides by userboard
    // whether the index record gets its "R".
    const std::uint8_t inmailbox = s->userboard;
    index_load(rec);
    read_setpaths(rec);
    if (!first && !opt(s, 'Q')) putf("%s\n", SEPARATOR);
    first = false;
    s->nextnum = std::int16_t(i);
    std::snprintf(s->nextboard, sizeof s->nextboard, "%s", s->mailboard);
    if (opt(s, 'S') && !inmailbox && read_hooks.savefile) read_hooks.savefile(s->filename);
    else read_file(mode);
    s->userboard = inmailbox;
    const bool permitted = mayalter() != 0;
    // G suppresses the read mark only for someone who may change the message; for other readers it
    // is marked all the same.
    if (mode == 0 && !(given(s, 'G') && permitted)) markread(0);
    // The conditions run left to right: the question appears only for N and a permitted user, and
    // nothing is erased without a yes.
    if (mode == 0 && opt(s, 'N') && permitted && yesno(ms(32)) == 1 && markerased('E', 0, 0))
        putm(33);
    return 1;
}

} // namespace

int mbread(char* args, int mode)
{
    setfuncname("mbread");
    session_t* s = cursession();
    if (!s || !args) return 0;
    scanoptions(args);
    char search[SEARCHLEN + 1] = {};
    takequoted(args, search, sizeof search);
    if (args[skip_blanks(args)] == '0') return 0;
    scanrange(args);
    char board[BOARDWORD + 1];
    const char* after = getword(args, board, BOARDWORD);
    if (after[skip_blanks(after)] == '0') return 0;
    strupr_ascii(board);
    long fbb = 0;
    // A range start above 100000 is taken as a check number. It replaces both the board word and
    // the range, so exactly one message is selected.
    if (s->user.fbbcheckmode && s->rangegiven && s->rangefrom > FBBBASE) {
        if (!fbbnumber(s->rangefrom, board, sizeof board, fbb)) {
            putm(31);
            return 0;
        }
        s->rangefrom = s->rangeto = std::int32_t(fbb);
    }
    // A callsign names a mailbox and is used as typed; only other words are completed to a board
    // name.
    if (board[0] && !is_call(board)) completeboard(board);
    if (!board[0] && args[skip_blanks(args)]) return 0;
    if (!read_openboard(board)) return 0;
    setoptions();
    if (mode == 1) s->options |= HEADERLETTERS;
    if (!opt(s, 'Q')) {
        putstr("\n");
        putlf();
    }
    // Counted once, before anything is shown: messages appended during the display are not
    // included. Without a range, only the newest record is tried.
    const long records = index_count(s->listpath);
    long from = records, to = records;
    // A range start of 0 means counting from the newest, with rangeto as the count.
    if (s->rangegiven && s->rangefrom == 0) from = to = nth_newest(s, records, s->rangeto);
    else if (s->rangegiven) {
        from = s->rangefrom;
        // An open or too large end stops at the last record: 5 to -1 in an index of 40 gives 5 to
        // 40.
        to = s->rangeto < 0 || s->rangeto > records ? records : s->rangeto;
    }
    const int limit = readlimit(s);
    int shown = 0, skipped = 0;
    bool first = true;
    for (long i = from; i >= 1 && i <= to; ++i) {
        // The quota is checked before each message, but only outside mailboxes.
        if (!s->userboard && quotacheck()) break;
        const int r = show_record(s, i, mode, search, limit, first);
        if (r > 0) ++shown;
        if (r == 0) ++skipped;
        if ((r > 0 && s->job == J_TELL) || stoptest()) break;
        wait_event(EV_SLICE);
    }
    // Message 34 tells that the range held erased messages only the sysop may see; 31 is for
    // nothing found at all.
    if (!shown && !opt(s, 'Q')) putm(skipped ? 34 : 31);
    return shown ? 1 : 0;
}

} // namespace vm
