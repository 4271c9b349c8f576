// index_rebuild.cpp — rebuilding a board's index from its mail files, and
// the rebuild of one board by name (the reorganisation job's step).
//
// The new index is written as "list.$$$" beside the old one and renamed over
// it, so a reader finds either the old index or the new one, whole. The
// board's short name is held as a named lock meanwhile: appending waits for
// it, so no new record can go into the index that is about to be replaced.
#include "store/index.h"

#include "commands/session.h"
#include "config/params.h"
#include "kernel/fileutil.h"
#include "kernel/memory.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "store/board.h"

#include <cstring>

namespace vm {

namespace {

constexpr unsigned BOARDLOCK_MS = 521;
constexpr unsigned AFTERREBUILD_MS = 332;

// The board's short name: the session's `mailboard`, else the last part of
// the directory.
void shortname_of(const session_t* s, const char* dir, char (&out)[9]) {
    const char* name = s->mailboard;
    if (!name[0]) {
        const char* slash = std::strrchr(dir, '/');
        name = slash ? slash + 1 : dir;
    }
    const std::size_t n = strnlen(name, sizeof out - 1);
    std::memcpy(out, name, n);
    out[n] = 0;
    strupr_ascii(out);
}

// Indexes every file into "list.$$$" and puts it in place of the index.
// 1 done, 0 the index was left as it was.
int rebuild_index(const char* dir, const char* listpath, const dirslot* names, long count,
                  int bidmode) {
    char tmp[sizeof(session_t::dirmask) + 8];
    xsnprintf(tmp, sizeof tmp, "%s/list.$$$", dir);
    FILE* f = s_fopen(tmp, "lwb");
    if (!f) {
        trace(3, "createdirlist", "error open %s", tmp);
        return 0;
    }
    s_fsetopt(f, 1);          // a task ended half-way leaves no "list.$$$"
    for (long i = 0; i < count; ++i) add_dirlist(names[i], f, 0, bidmode, 0);
    s_fclose(f);
    if (s_rename(tmp, listpath) < 0) {
        trace(2, "createdirlist", "rename %s", tmp);
        s_erase(tmp);
        return 0;
    }
    if (filesize(listpath) == 0) s_erase(listpath);
    return 1;
}

} // namespace

int createdirlist(int rebuild) {
    setfuncname("createdirlist");
    session_t* s = cursession();
    if (!s) return 0;
    strlwr_ascii(s->dirmask);
    strlwr_ascii(s->listpath);
    char dir[sizeof s->dirmask];
    if (index_maskdir("createdirlist", s->dirmask, dir, sizeof dir) < 0) return 0;
    char listpath[sizeof s->listpath + 8];
    if (s->listpath[0]) std::snprintf(listpath, sizeof listpath, "%s", s->listpath);
    else xsnprintf(listpath, sizeof listpath, "%s/list.vmr", dir);
    char lock[9];
    shortname_of(s, dir, lock);
    while (!semalock(lock))
        if (wdelay(BOARDLOCK_MS)) return -1;

    long count = 0;
    dirslot* names = dirsort(dir, 0, &count);
    int done = 0;
    if (names) {
        if (rebuild) {
            done = rebuild_index(dir, listpath, names, count, rebuild);
        } else if (!dirlist_valid(dir, listpath, lock, names, count)) {
            if (filetime(listpath)) trace(0, "createdirlist", "creating %s", listpath);
            done = rebuild_index(dir, listpath, names, count, 0);
        }
        t_free(names);
    }
    semaunlock(lock);
    if (done && !par.disable) wdelay(AFTERREBUILD_MS);
    return done;
}

int reorgboard(const char* name, int bidmode) {
    setfuncname("reorgboard");
    wait_event(EV_SLICE);
    session_t* s = cursession();
    if (!s || !name) return 0;
    setinputline(name);
    const int n = selectboard(name, s->sysop);
    s->boardnum = std::int16_t(n > 0 ? n : 0);
    if (n && s->boardpath[0]) {
        trace(0, "reorgboard", "%s", s->fullboard);
        xsnprintf(s->dirmask, sizeof s->dirmask, "%s/*.*", s->boardpath);
        xsnprintf(s->listpath, sizeof s->listpath, "%s/list.vmr", s->boardpath);
        createdirlist(bidmode);
    }
    wait_event(EV_SLICE);
    return n ? 1 : 0;
}

} // namespace vm
