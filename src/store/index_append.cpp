// index_append.cpp — a newly stored message gets its record at the end of
// its board's index. It must never land in an index that is being rebuilt
// (the rebuild would replace the file and lose the record), nor in a board
// while the check list or the BID database is being rewritten.
#include "store/index.h"

#include "commands/session.h"
#include "config/params.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cstring>

namespace vm {

namespace {

constexpr unsigned APPENDWAIT_MS = 270;

bool must_wait(const session_t* s, bool mailbox) {
    if (s->mailboard[0] && semalocked(s->mailboard)) return true;
    return !mailbox && (semalocked("sendlock") || par.disable);
}

} // namespace

long appenddirlist(int tocheck) {
    setfuncname("appenddirlist");
    session_t* s = cursession();
    if (!s) return 0;
    const bool mailbox = s->userboard != 0;
    while (must_wait(s, mailbox))
        if (wdelay(APPENDWAIT_MS)) return 0;
    char dir[sizeof s->dirmask];
    if (index_maskdir("appenddirlist", s->dirmask, dir, sizeof dir) < 0) return 0;
    char path[sizeof s->listpath + 8];
    xsnprintf(path, sizeof path, "%s/list.vmr", dir);
    FILE* f = s_fopen(path, "sab");
    if (!f) f = s_fopen(path, "swb");
    if (!f) {
        trace(3, "appenddirlist", "open %s", path);
        return 0;
    }
    std::fseek(f, 0, SEEK_END);
    // The number of the record written, not the length of the index: a
    // message the indexer refused has no number.
    const long number = add_dirlist(s->mailname, f, tocheck, 0, 1);
    s_fclose(f);
    return number;
}

} // namespace vm
