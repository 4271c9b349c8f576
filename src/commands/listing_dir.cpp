// listing_dir.cpp — DIR and LIST: the command line of a listing (options,
// search text, range, board) and the subcommands of DIR.
#include "commands/listing.h"

#include "commands/cmdoptions.h"
#include "commands/cmdtable.h"
#include "commands/keyword.h"
#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/callcheck.h"
#include "kernel/strutil.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "store/board.h"
#include "users/userdb.h"

#include <cstring>

namespace vm {

namespace {

// The values are the results of findkeyword(), which counts from 1 and gives 0 for no match. They
// must follow the order of subcommands[].
enum dir_sub : int {
    D_USERS = 1, D_BOARDS, D_MESSAGES, D_AFTER, D_NEWS, D_PATH, D_SENT, D_OUTSTANDING,
    D_HOLD, D_HOLDUSERS, D_HEADERS, D_DESTINATIONS, D_UNKNOWN
};

// The order belongs to dir_sub: a new word needs its enum value at the same place, and the null
// pointer ends the table.
const char* const subcommands[] = {
    "USERS", "BOARDS", "MESSAGES", "AFTER", "NEWS", "PATH", "SENT", "OUTSTANDING", "HOLD",
    "HOLDUSERS", "HEADERS", "DESTINATIONS", "UNKNOWN", nullptr};

constexpr std::int32_t HOUR = 3600;

bool has(std::uint32_t options, char letter)
{
    return (options & optbit(letter)) != 0;
}

// Copies without blanks at either end; text too long for out is cut.
void copytext(char* out, int size, const char* text)
{
    text += skip_blanks(text);
    std::snprintf(out, std::size_t(size), "%s", text);
    rtrim(out);
}

// The search text of a board listing without a quoted one: the text after
// "<" (the line is cut there), else the words after the first.
void search_of(char* line, char (&search)[SEARCHLEN + 1])
{
    // "DX < ANTENNA" leaves "DX " as the line and ANTENNA as the search text. Cutting the line
    // here keeps the search text out of the board name read later.
    if (char* lt = std::strchr(line, '<')) {
        *lt = 0;
        copytext(search, sizeof search, lt + 1);
        return;
    }
    char word[DIRBOARDWORD + 1];
    // Without "<" the first word is the board: "DX ANTENNA TEST" searches for ANTENNA TEST.
    copytext(search, sizeof search, getword(line, word, DIRBOARDWORD));
}

// Lists every board whose full name begins with `prefix`.
void listsubboards(const char* prefix, const char* search)
{
    const std::size_t n = std::strlen(prefix);
    // Shared by the calls below, so listboard() knows which header it printed last.
    char last[BOARDNAMELEN + 1] = "";
    for (int i = 0; i < boardcount; ++i) {
        if (std::strncmp(boards[i].name, prefix, n) != 0) continue;
        char name[BOARDNAMELEN + 1];
        // Copied out of the table, which may change while the board is listed.
        std::snprintf(name, sizeof name, "%s", boards[i].name);
        listboard(name, 0, search, last);
        if (stoptest()) break;
    }
}

// LIST, and DIR without a subcommand.
void listcommand(session_t* s, char* line, const char* quoted)
{
    scanrange(line);
    char search[SEARCHLEN + 1];
    std::snprintf(search, sizeof search, "%s", quoted);
    // A quoted text has priority; the line is then not searched for another one.
    if (!quoted[0]) search_of(line, search);
    if (search[0]) putm(56, search);
    char word[DIRBOARDWORD + 1];
    getword(line, word, DIRBOARDWORD);
    if (word[0]) {
        char probe[DIRBOARDWORD + 1];
        std::snprintf(probe, sizeof probe, "%s", word);
        // Calls name mailboxes and are taken as typed. Anything else goes through completeboard(),
        // and a word left empty by it ends the command.
        if (!callcheck(probe)) completeboard(word);
        if (!word[0]) return;
    } else {
        // Without a name the board listed last is used again, or the user's own mailbox if there
        // was none.
        std::snprintf(word, sizeof word, "%.*s", DIRBOARDWORD, s->board[0] ? s->board : s->usercall);
    }
    if (!selectboard(word, s->sysop)) {
        putm(35, word);
        return;
    }
    std::snprintf(s->board, sizeof s->board, "%.*s", int(sizeof s->board - 1), s->fullboard);
    const std::uint32_t o = listoptions();
    // Option Q limits the list to messages since the last quit, but a range or search given by the
    // user switches that limit off.
    s->checksince = has(o, 'Q') && !s->rangegiven && !search[0] ? s->user.quittime : 0;
    // listboard() selects the board again and so rewrites s->fullboard; the name passed to it must
    // not be that same buffer.
    char name[sizeof s->fullboard];
    std::snprintf(name, sizeof name, "%s", s->fullboard);
    if (has(o, 'S') && !s->userboard) listsubboards(name, search);
    else listboard(name, 1, search, nullptr);
}

// The check time as stored now: QUIT and CT of other sessions may have moved it.
std::int32_t stored_checktime(session_t* s)
{
    user_t fresh{};
    // Only the check time is taken over, so other changes to the user record in this session
    // survive. If loading fails, the session's own value stands.
    if (loaduser(s->usercall, &fresh, 0)) s->user.checktime = fresh.checktime;
    return s->user.checktime;
}

// optset holds the letters to force on, optkeep every bit except the letters to force off.
void fixedoptions(session_t* s, const char* add, const char* remove)
{
    s->optset = letters_mask(add);
    s->optkeep = ~letters_mask(remove);
}

// listallboards() reads checksince and the listing tests read userboard, so both are set before
// the call.
void allboards(session_t* s, std::int32_t since, const char* search)
{
    s->checksince = since;
    s->userboard = 0;
    listallboards(search);
}

void hold(session_t* s, const char* search)
{
    const std::int32_t now = utctime();
    if (!s->newcheck) s->newcheck = now;
    std::int32_t since = now - std::int32_t(par.holdtime) * HOUR;
    // Uses the earlier of the two times. With holdtime 24 and now = 1000000 the limit is 913600; a
    // newcheck of 900000 moves it back to 900000.
    if (s->newcheck < since) since = s->newcheck;
    fixedoptions(s, "EHP", "V");
    allboards(s, since, search);
}

void subcommand(session_t* s, int sub, char* rest, const char* quoted)
{
    char search[SEARCHLEN + 1];
    if (quoted[0]) std::snprintf(search, sizeof search, "%s", quoted);
    else copytext(search, sizeof search, rest);
    switch (sub) {
    case D_USERS: dirusers(rest); break;
    case D_BOARDS: dirboards(rest); break;
    case D_MESSAGES: allboards(s, 0, search); break;
    case D_AFTER: {
        // An unreadable date gives 0 and nothing is listed. The search text is copied again
        // because the earlier copy was made before parsedate() handled the date.
        const std::int32_t since = parsedate(rest);
        if (since) {
            copytext(search, sizeof search, quoted[0] ? quoted : rest);
            allboards(s, since, search);
        }
        break;
    }
    case D_NEWS: {
        const std::int32_t since = stored_checktime(s);
        // Set before the listing starts, so that messages arriving while it runs do not fall
        // before the new check time.
        s->newcheck = utctime();
        allboards(s, since, search);
        break;
    }
    case D_PATH:
    case D_DESTINATIONS: {
        putm(58);
        void (*hook)(char*) = sub == D_PATH ? listing_hooks.fwdlist : listing_hooks.destlist;
        // A hook may be unset; then only message 58 appears.
        if (hook) hook(rest);
        break;
    }
    case D_SENT:
        // Without a search text the user's own call becomes the pattern matched against the index
        // records.
        if (!search[0]) std::snprintf(search, sizeof search, "%s", s->usercall);
        allboards(s, 0, search);
        break;
    case D_OUTSTANDING: diroutstanding(rest); break;
    case D_HOLD:
        // The boards come first, then the mailboxes through the next case, which replaces the
        // options and lets dmusers() set its own time limit.
        hold(s, search);
        [[fallthrough]];
    case D_HOLDUSERS:
        // With N, listheader() refuses mailboxes whose home passes isboxcall(), so listboard()
        // prints nothing for them.
        fixedoptions(s, "EHNP", "QV");
        dmusers(search);
        break;
    case D_HEADERS: viewfile("boardinf.vmr", rest); break;
    case D_UNKNOWN:
        fixedoptions(s, "EHN", "QV");
        dmusers(search);
        break;
    default: break;
    }
}

} // namespace

// Works on the line in place and changes it. Options and quoted text are taken out first, so the
// quoted search keeps its case when the rest is put in capitals.
void dirlist(char* line, int listflag)
{
    setfuncname("dirlist");
    session_t* s = cursession();
    if (!s || !line) return;
    scanoptions(line);
    char quoted[SEARCHLEN + 1] = "";
    takequoted(line, quoted, sizeof quoted);
    char* p = line + skip_blanks(line);
    strupr_ascii(p);
    // With listflag set the subcommands are not looked up, so a board named like one of them can
    // still be listed.
    if (!listflag && p[0]) {
        if (const int sub = findkeyword(subcommands, p, 0)) {
            subcommand(s, sub, p, quoted);
            return;
        }
    }
    listcommand(s, p, quoted);
}

} // namespace vm
