// board_select.cpp — resolving a name given by a user or a partner to a board
// or a personal mailbox, and completing abbreviated board names.
//
// A board is found by its last part alone, so of two boards with the same
// last part only the first in the table can be reached.
#include "store/board.h"

#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/callcheck.h"
#include "kernel/strutil.h"
#include "kernel/task.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace vm {

namespace {

// Turns a typed name into one of three results: a board number from 1 up, -1 or -2 for a personal
// mailbox, or 0 when nothing fits. The current session, if there is one, receives the matching
// path, names and lifetimes as a side effect, so later commands act on the selection. Callsigns
// are tried before the board table. Completion is a separate step that edits the name in place and
// leaves the session alone.
constexpr unsigned NAMEBUF = 64;

bool is_directory(const char* path)
{
    struct stat st{};
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_call(const char* text)
{
    char call[NAMEBUF];
    std::snprintf(call, sizeof call, "%s", text);
    return callcheck(call) != 0;
}

int select_mailbox(session_t* s, const char* call)
{
    char path[sizeof s->boardpath];
    std::snprintf(path, sizeof path, "%s/%s", par.userpath, call);
    strlwr_ascii(path);
    if (s) {
        std::snprintf(s->boardpath, sizeof s->boardpath, "%s", path);
        std::snprintf(s->mailboard, sizeof s->mailboard, "%s", call);
        std::snprintf(s->fullboard, sizeof s->fullboard, "%s", call);
        s->boardlife = std::int16_t(par.userlife);
        s->boardminlife = 0;
        s->userboard = 1;
    }
    // The session is filled in either case; -2 tells the caller that the mailbox directory exists,
    // -1 that it does not.
    return is_directory(path) ? -2 : -1;
}

int select_entry(session_t* s, int number)
{
    const board_t& b = *boardentry(number);
    if (s) {
        boardpath_of(b.name, s->boardpath, sizeof s->boardpath);
        std::snprintf(s->mailboard, sizeof s->mailboard, "%s", leafof(b));
        std::snprintf(s->fullboard, sizeof s->fullboard, "%s", b.name);
        s->boardlife = std::int16_t(b.maxlife);
        s->boardminlife = std::int16_t(b.minlife);
        s->userboard = 0;
    }
    return number;
}

} // namespace

int selectboard(const char* name, int sysop)
{
    setfuncname("selectboard");
    session_t* s = cursession();
    // Cleared before any test, so a failed selection leaves empty strings and not the previous
    // board.
    if (s) s->mailboard[0] = s->boardpath[0] = s->fullboard[0] = 0;
    char whole[NAMEBUF];
    std::snprintf(whole, sizeof whole, "%s", name ? name : "");
    strupr_ascii(whole);
    const char* slash = std::strrchr(whole, '/');
    char part[BOARDPARTLEN + 1];
    std::snprintf(part, sizeof part, "%.*s", BOARDPARTLEN, slash ? slash + 1 : whole);
    rtrim(part);
    // A one-character part is refused here unless the caller is the sysop or the session is in
    // forward mode.
    if (std::strlen(part) == 1 && !sysop && !(s && s->fwdmode)) return 0;
    char call[NAMEBUF];
    std::snprintf(call, sizeof call, "%s", whole);
    if (callcheck(call)) return select_mailbox(s, call);
    const int number = leafboard(part);
    return number ? select_entry(s, number) : 0;
}

void completeboard(char* name)
{
    setfuncname("completeboard");
    const std::size_t len = std::strlen(name);
    if (len <= 1 || is_call(name)) return;
    const char* found = nullptr;
    bool ambiguous = false;
    for (int i = 0; i < boardcount; ++i) {
        const char* leaf = leafof(boards[i]);
        // An exact match ends the search with the name untouched, even if longer candidates were
        // already seen; hence ambiguity is reported only after the loop.
        if (!strcasecmp(leaf, name)) return;
        if (std::strlen(leaf) <= len || strncasecmp(leaf, name, len)) continue;
        // Equal leaves under different parents do not conflict. With LINUX and LINKS in the table,
        // "LIN" is ambiguous and gets emptied, which callers can test for.
        if (found && std::strcmp(found, leaf)) ambiguous = true;
        found = found ? found : leaf;
    }
    if (ambiguous) {
        putm(169, name);
        name[0] = 0;
    } else if (found) {
        std::memcpy(name, found, std::strlen(found) + 1);
    }
}

} // namespace vm
