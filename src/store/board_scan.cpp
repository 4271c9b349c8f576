// board_scan.cpp — building the board table at start-up: from "bulletin.vmr",
// or from the directories below the info path when the file holds no board.
//
// A directory that cannot be a board (a name over 8 characters or a full name
// over 17, characters outside the board set, upper-case letters that the
// lower-case board paths would never find) is traced and skipped, and so is
// every directory past the 800th: a stray directory never stops the start.
// Only the directories of top-level boards are scanned, as the tree and its
// file hold two levels.
#include "store/board.h"

#include "commands/output.h"
#include "commands/session.h"
#include "kernel/memory.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace vm {

namespace {

constexpr unsigned MAXDIRPATH = 80;

bool is_directory(const char* path)
{
    struct stat st{};
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool has_upper(const char* text)
{
    for (; *text; ++text)
        if (*text >= 'A' && *text <= 'Z') return true;
    return false;
}

} // namespace

void intree(const char* leaf, const char* parent, const char* directory)
{
    setfuncname("intree");
    if (leaf[0] == '.') return;
    char path[MAXDIRPATH];
    const int n = std::snprintf(path, sizeof path, "%s/%s", directory, leaf);
    if (n < 0 || unsigned(n) >= sizeof path) {
        trace(2, "intree", "name too long: %.40s", leaf);
        return;
    }
    if (!is_directory(path)) return;
    char full[BOARDNAMELEN + 1];
    const int len = std::snprintf(full, sizeof full, parent[0] ? "%s/%s" : "%s%s", parent, leaf);
    if (std::strlen(leaf) > unsigned(BOARDPARTLEN) || len > BOARDNAMELEN) {
        trace(2, "intree", "name too long: %s", path);
        return;
    }
    if (has_upper(leaf) || !boardpart_ok(leaf) || std::strchr(parent, '/')) {
        trace(2, "intree", "odd name: %s", path);
        return;
    }
    if (boardcount >= MAXBOARDS) {
        trace(2, "intree", "too many boards");
        return;
    }
    addtree(full, 1, LIFEMAX);
}

void scantree(const char* root, const char* parent)
{
    setfuncname("scantree");
    char directory[MAXDIRPATH];
    std::snprintf(directory, sizeof directory, parent[0] ? "%s/%s" : "%s%s", root, parent);
    strlwr_ascii(directory);
    unsigned used = 0;
    char* names = dirlist(directory, used);
    if (!names) return;
    // `parent` may point into the table, which appending can move.
    char owner[BOARDNAMELEN + 1];
    std::snprintf(owner, sizeof owner, "%s", parent);
    for (unsigned at = 0; at < used; at += unsigned(std::strlen(names + at)) + 1) {
        wait_event(EV_SLICE);
        intree(names + at, owner, directory);
    }
    t_free(names);
}

void readtree(const char* infopath)
{
    setfuncname("readtree");
    cleartree();
    alloctree();
    if (!mbtreeload()) {
        scantree(infopath, "");
        for (int i = 0; i < boardcount; ++i) {
            if (boards[i].leaf) continue;
            char parent[BOARDNAMELEN + 1];
            std::snprintf(parent, sizeof parent, "%s", boards[i].name);
            scantree(infopath, parent);
        }
        mbtreesave();
    }
    sorttree();
    trace(0, "readtree", "%d bulletins", boardcount);
    const session_t* s = cursession();
    if (s && s->usercall[0]) putf("%d boards.\n", boardcount);
}

} // namespace vm
