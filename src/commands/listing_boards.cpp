// listing_boards.cpp — DIR BOARDS: the board tree, either as a compact list
// of names (top-level boards with their sub-boards behind " /") or, with a
// pattern, one line per board with its lifetimes, message count and the age
// of its newest message.
#include "commands/listing.h"

#include "commands/cmdoptions.h"
#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/fileutil.h"
#include "kernel/fname.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "store/board.h"

#include <cstring>
#include <strings.h>

namespace vm {

namespace {

// A name that would bring the line to this column or beyond starts a new line.
constexpr int COMPACTWIDTH = 80;
constexpr int CONTINUECOL = 10;      // "\n" + nine blanks + "/"

bool has(std::uint32_t options, char letter)
{
    return (options & optbit(letter)) != 0;
}

// Board names a user without sysop rights does not see in the lists.
bool onechar(const char* name)
{
    return name[0] && !name[1];
}

// Messages of a board and the time of its newest one (0 when empty).
long board_messages(const board_t& b, std::int32_t& newest_r)
{
    newest_r = 0;
    char dir[80], path[96];
    if (boardpath_of(b.name, dir, sizeof dir) < 0) return 0;
    xsnprintf(path, sizeof path, "%s/list.vmr", dir);
    FILE* f = s_fopen(path, "srb");
    if (!f) return 0;
    long count = 0;
    if (std::fseek(f, 0, SEEK_END) == 0) count = std::ftell(f) / INDEXRECORD;
    char name[8] = {};
    // The last record is taken as the newest. If its name cannot be read or begins with a blank,
    // newest_r stays 0 and boardline() leaves the age empty.
    if (count > 0 && std::fseek(f, (count - 1) * INDEXRECORD, SEEK_SET) == 0 &&
        std::fread(name, 1, 7, f) == 7 && name[0] > ' ')
        newest_r = f2time(name);
    s_fclose(f);
    return count;
}

// Prints one board. With par.altboardinfo the description follows on the same line, otherwise it
// stands on a line of its own above.
void boardline(const board_t& b, std::uint32_t o)
{
    char info[160] = "";
    const bool described = has(o, 'J') && boardinfo(leafof(b), info, sizeof info);
    if (described && !par.altboardinfo) putf("%s\n", info);
    putf("%-18s %3d-%3d", b.name, int(b.minlife), int(b.maxlife));
    std::int32_t newest = 0;
    const long count = board_messages(b, newest);
    // Eleven blanks take the place of the count and age columns, 6 + 1 + 4 characters, so a
    // description behind them still lines up.
    if (!count && par.altboardinfo) {
        putf("%11s", "");
    } else {
        char age[16] = "";
        if (newest) std::snprintf(age, sizeof age, "%s", durstr(utctime() - newest, 1));
        putf("%6ld %4s", count, age);
    }
    if (described && par.altboardinfo) putf(" %s", info);
    putf("\n");
}

void patternlist(const char* pattern, std::uint32_t o, int sysop)
{
    putm(38);
    const bool all = !std::strcmp(pattern, "*");
    for (int i = 0; i < boardcount; ++i) {
        // Works on a copy, because the board table may change while lines are printed.
        const board_t b = boards[i];
        if (!all && !stristr(b.name, pattern)) continue;
        // Sub-boards appear only with option S, even when the pattern matches them.
        if (b.leaf && !has(o, 'S')) continue;
        // The one-character rule looks at the last part of a sub-board's name, not at the full
        // name, which is longer.
        if (!sysop && (b.leaf ? onechar(leafof(b)) : onechar(b.name))) continue;
        boardline(b, o);
        if (stoptest()) break;
    }
}

bool hidden_top(const board_t& b, int sysop)
{
    return !sysop && (!strncasecmp(b.name, "TMP", 3) || onechar(b.name));
}

// For each top-level board the whole table is searched again for its sub-boards, so these need not
// stand next to it in the table.
void compactlist(int sysop)
{
    putm(37);
    for (int i = 0; i < boardcount; ++i) {
        const board_t top = boards[i];
        if (top.leaf || hidden_top(top, sysop)) continue;
        putf("\n%-8s", top.name);
        // col follows the output column: names are padded to 8 characters, and longer ones push
        // the rest to the right.
        int col = int(std::strlen(top.name) > 8 ? std::strlen(top.name) : 8);
        const std::size_t n = std::strlen(top.name);
        bool first = true;
        for (int j = 0; j < boardcount; ++j) {
            const board_t& sub = boards[j];
            // The '/' right behind the top name is required, so NEWS does not collect the
            // sub-boards of NEWSLETTER.
            if (!sub.leaf || std::strncmp(sub.name, top.name, n) != 0 || sub.name[n] != '/') continue;
            const char* leaf = leafof(sub);
            if (!sysop && onechar(leaf)) continue;
            const int len = int(std::strlen(leaf));
            if (first) {
                putf(" /%s", leaf);
                col += 2 + len;
                first = false;
            } else if (col + 1 + len >= COMPACTWIDTH) {
                putf("\n%9c/%s", ' ', leaf);
                col = CONTINUECOL + len;
            } else {
                putf(" %s", leaf);
                col += 1 + len;
            }
        }
        if (stoptest()) break;
    }
    putf("\n");
}

} // namespace

void dirboards(char* pattern)
{
    setfuncname("dirboards");
    session_t* s = cursession();
    if (!s) return;
    // Only J and S pass through optkeep here; other letters count only if optset has them.
    s->options = s->optset | (letters_mask("JS") & s->optkeep);
    // Option C can switch paging off for the session, but its absence does not switch paging on
    // again.
    if (!s->nopaging) s->nopaging = has(s->options, 'C') ? 1 : 0;
    char word[BOARDNAMELEN + 1];
    getword(pattern ? pattern : "", word, BOARDNAMELEN);
    strupr_ascii(word);
    // Any word selects the detailed list, "*" standing for all boards; no word gives the compact
    // list.
    if (word[0]) patternlist(word, s->options, s->sysop);
    else compactlist(s->sysop);
}

} // namespace vm
