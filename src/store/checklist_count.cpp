// checklist_count.cpp — what the rest of the box asks of the check list: how
// many bulletins are new for the user, and which board and number a CHECK
// position stands for (READ takes CHECK positions and FBB check numbers).
#include "store/checklist.h"

#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/fileutil.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "store/index.h"

#include <cstring>

namespace vm {

long checkcount(int report)
{
    setfuncname("checkcount");
    session_t* s = cursession();
    if (report && s) {
        if (s->job != J_TELL) s->job = J_SEARCH;
        s->optkind = OPT_CHECK;
    }
    checkreader r;
    if (!r.open("checkcount", report)) return -1;
    if (r.records() == 0) {
        if (report) putm(60, 0);
        return 0;
    }
    const std::int32_t since = s && s->newcheck ? s->newcheck : utctime();
    long n = 0;
    std::int32_t number = 0;
    // The list is in time order: the first older record ends the count.
    while (const char* rec = r.prev(number)) {
        if (n > 0 && checkrecord_time(rec) < since) break;
        ++n;
    }
    return n;
}

const char* checklinetoboard(long i)
{
    static char result[32];
    setfuncname("checklinetoboard");
    std::strcpy(result, "0");
    session_t* s = cursession();
    checkreader r;
    if (!s || !r.open("checklinetoboard")) return result;
    long pos = 0;
    std::int32_t number = 0;
    while (const char* rec = r.prev(number)) {
        if (++pos < i) continue;
        if (pos > i) break;
        if (checkrecord_shortboard(rec) && !s->sysop) return result;
        index_load(rec);
        std::snprintf(result, sizeof result, "%s %lu", s->to, static_cast<unsigned long>(number));
        return result;
    }
    putm(60, r.records() + FBBBASE - 1);
    return result;
}

long fbbposition(long fbbnumber)
{
    if (fbbnumber < FBBBASE) return 0;
    const long pos = filesize("check.vmr") / INDEXRECORD + FBBBASE - fbbnumber;
    return pos >= 1 ? pos : 0;
}

} // namespace vm
