// board_move.cpp — moving a board with all its messages to another parent
// (the sysop command MVBOARD).
//
// The move is all or nothing: every entry of the old directory goes into the
// new one first, and only then does the table change. When an entry cannot
// be moved, the ones already moved go back and the tree stays as it was, so
// no board is left pointing at a directory that lost its messages. A board
// with sub-boards stays where it is: below another board they would form a
// third level, which the tree and "bulletin.vmr" cannot hold.
#include "store/board.h"

#include "kernel/fileutil.h"
#include "kernel/memory.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "kernel/watchdog.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vm {

namespace {

constexpr unsigned NAMEBUF = 64;
constexpr unsigned PATHBUF = 320;
constexpr unsigned LOCKWAIT = 521;     // ms between attempts at the board lock
constexpr int MOVEPASSES = 4;          // messages stored meanwhile are fetched again

// Names moved so far, NUL-separated, in a task block (freed with the task
// when it ends in the middle).
struct movedlist {
    char* text = nullptr;
    unsigned used = 0, size = 0;
    ~movedlist() { if (text) t_free(text); }
    int add(const char* name)
    {
        const unsigned len = unsigned(std::strlen(name)) + 1;
        if (used + len > size) {
            const unsigned want = (used + len) * 2 + 64;
            void* p = text ? t_realloc(text, want) : t_malloc(want, "mvbd");
            if (!p) return -1;
            text = static_cast<char*>(p);
            size = want;
        }
        std::memcpy(text + used, name, len);
        used += len;
        return 0;
    }
    void drop_last(const char* name) { used -= unsigned(std::strlen(name)) + 1; }
};

bool exists(const char* path)
{
    struct stat st{};
    return lstat(path, &st) == 0;
}

int entrypath(char* out, const char* directory, const char* name)
{
    const int n = std::snprintf(out, PATHBUF, "%s/%s", directory, name);
    return n > 0 && unsigned(n) < PATHBUF ? 0 : -1;
}

// Moves one entry, never over an existing one. 0 done, -1 failed (traced).
int move_entry(const char* from_dir, const char* to_dir, const char* name)
{
    char from[PATHBUF], to[PATHBUF];
    if (entrypath(from, from_dir, name) < 0 || entrypath(to, to_dir, name) < 0 || exists(to) ||
        s_rename(from, to) < 0) {
        trace(2, "mvboard", "rename %.60s", name);
        return -1;
    }
    return 0;
}

// One pass over the source directory, yielding between entries. The number
// of entries moved, or -1 when one could not be moved.
int move_pass(const char* from_dir, const char* to_dir, movedlist& moved)
{
    unsigned used = 0;
    char* names = dirlist(from_dir, used);
    if (!names) return 0;
    int n = 0;
    for (unsigned at = 0; at < used; at += unsigned(std::strlen(names + at)) + 1) {
        const char* name = names + at;
        if (name[0] == '.') continue;
        wait_event(EV_SLICE);
        if (moved.add(name) < 0) {
            n = -1;
            break;
        }
        if (move_entry(from_dir, to_dir, name) < 0) {
            moved.drop_last(name);
            n = -1;
            break;
        }
        ++n;
    }
    t_free(names);
    return n;
}

void move_back(const char* from_dir, const char* to_dir, const movedlist& moved)
{
    for (unsigned at = 0; at < moved.used; at += unsigned(std::strlen(moved.text + at)) + 1)
        if (move_entry(to_dir, from_dir, moved.text + at) < 0)
            trace(2, "mvboard", "%s left in %.40s", moved.text + at, to_dir);
}

// Every entry of from_dir into to_dir, recorded in moved; 0 done, -1 failed
// (everything moved went back).
int move_all(const char* from_dir, const char* to_dir, movedlist& moved)
{
    for (int pass = 0; pass < MOVEPASSES; ++pass) {
        if (move_pass(from_dir, to_dir, moved) < 0) break;
        if (!direntries(from_dir)) return 0;
    }
    move_back(from_dir, to_dir, moved);
    return -1;
}

int lock_board(const char* shortname)
{
    while (!semalock(shortname))
        if (wdelay(LOCKWAIT)) return -1;
    return 0;
}

// Moves the files and then changes the table; the board lock is held.
int move_locked(const char* source, const char* newparent, const char* leaf, const char* target)
{
    char from_dir[NAMEBUF], to_dir[NAMEBUF];
    if (boardpath_of(source, from_dir, sizeof from_dir) < 0 ||
        boardpath_of(target, to_dir, sizeof to_dir) < 0)
        return 4;
    if (xmkdir(to_dir) < 0) {
        trace(2, "mvboard", "mkdir %s", to_dir);
        return 5;
    }
    movedlist moved;
    watchdog(2);
    const int done = move_all(from_dir, to_dir, moved);
    watchdog(1);
    if (done < 0) {
        rmdir(to_dir);
        return 5;
    }
    // Other tasks may have changed the tree while the files moved.
    const int r = mkboard(newparent, leaf, 1);
    if (r) {
        move_back(from_dir, to_dir, moved);
        rmdir(to_dir);
        return r;
    }
    rmdir(from_dir);
    if (rmboard(source)) trace(2, "mvboard", "%s rmboard", source);
    return 0;
}

} // namespace

int mvboard(const char* oldparent, const char* leaf, const char* newparent)
{
    setfuncname("mvboard");
    char op[NAMEBUF], l[NAMEBUF], np[NAMEBUF];
    std::snprintf(op, sizeof op, "%s", oldparent ? oldparent : "");
    std::snprintf(l, sizeof l, "%s", leaf ? leaf : "");
    std::snprintf(np, sizeof np, "%s", newparent ? newparent : "");
    strupr_ascii(op);
    strupr_ascii(l);
    strupr_ascii(np);
    if (!std::strcmp(op, "/")) op[0] = 0;
    char source[NAMEBUF * 2 + 2];
    std::snprintf(source, sizeof source, op[0] ? "%s/%s" : "%s%s", op, l);
    if (!l[0] || !findboard(source)) return 4;
    if (subboards(source) || !std::strcmp(np, source)) return 4;
    char target[BOARDNAMELEN + 1];
    const int r = mkboard_check(np, l, 1, target);
    if (r) return r;
    const char* shortname = leafof(*boardentry(findboard(source)));
    char lockname[BOARDPARTLEN + 1];
    std::snprintf(lockname, sizeof lockname, "%s", shortname);
    if (lock_board(lockname) < 0) {
        trace(2, "mvboard", "%s locked", lockname);
        return 5;
    }
    const int result = move_locked(source, np, l, target);
    semaunlock(lockname);
    return result;
}

} // namespace vm
