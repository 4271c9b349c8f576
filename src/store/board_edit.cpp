// board_edit.cpp — creating and removing boards (the sysop commands MKBOARD
// and RMBOARD, and the store when a message names a board that does not
// exist yet). Names come from users and partners: only names of the board
// set make it into the table, so every board path stays below the info path.
#include "store/board.h"

#include "config/params.h"
#include "kernel/callcheck.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cstdio>
#include <cstring>

namespace vm {

namespace {

constexpr unsigned NAMEBUF = 64;

int default_life()
{
    const int life = par.infolife;
    return life <= 0 || life > LIFEMAX ? LIFEMAX : life;
}

bool is_call(const char* text)
{
    char call[NAMEBUF];
    std::snprintf(call, sizeof call, "%s", text);
    return callcheck(call) != 0;
}

} // namespace

int mkboard_check(const char* parent, const char* leaf, int force, char* full_r)
{
    full_r[0] = 0;
    if (boardcount >= MAXBOARDS) {
        trace(2, "mkboard", "too many boards %s", leaf);
        return 2;
    }
    char p[NAMEBUF], l[NAMEBUF];
    if (std::snprintf(p, sizeof p, "%s", parent ? parent : "") >= int(sizeof p)) return 4;
    if (std::snprintf(l, sizeof l, "%s", leaf ? leaf : "") >= int(sizeof l)) return 4;
    strupr_ascii(p);
    strupr_ascii(l);
    if (!l[0] || l[0] == '/' || std::strlen(l) > unsigned(BOARDPARTLEN) ||
        std::strlen(p) > unsigned(BOARDPARENTLEN) || !boardpart_ok(l))
        return 4;
    if (!force && (is_call(l) || leafboard(l))) return 3;
    if (!std::strcmp(p, "/")) p[0] = 0;
    if (p[0] && std::strchr(p, '/')) return 4;       // a sub-board has no sub-boards
    if (p[0] && !findboard(p)) return 1;
    char full[NAMEBUF];
    std::snprintf(full, sizeof full, p[0] ? "%s/%s" : "%s%s", p, l);
    if (std::strlen(full) > unsigned(BOARDNAMELEN)) return 4;
    if (findboard(full)) return 3;
    std::memcpy(full_r, full, std::strlen(full) + 1);
    return 0;
}

int mkboard(const char* parent, const char* leaf, int force)
{
    setfuncname("mkboard");
    char full[BOARDNAMELEN + 1];
    const int r = mkboard_check(parent, leaf, force, full);
    if (r) return r;
    if (addtree(full, 1, default_life()) < 0) return 2;
    mbtreesave();
    return 0;
}

int rmboard(const char* name)
{
    setfuncname("rmboard");
    char full[NAMEBUF];
    std::snprintf(full, sizeof full, "%s", name ? name : "");
    strupr_ascii(full);
    const int number = findboard(full);
    if (!number) return 1;
    char path[NAMEBUF];
    if (boardpath_of(full, path, sizeof path) < 0 || direntries(path) || subboards(full))
        return 2;
    droptree(number);
    mbtreesave();
    return 0;
}

} // namespace vm
