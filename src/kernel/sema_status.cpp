// sema_status.cpp — the STATUS SEMAPHORES and STATUS OPENFILES tables.
// Lines go to the user output when it is installed, else to stdout.
#include "kernel/hooks.h"
#include "kernel/sema.h"
#include "kernel/task.h"

#include <cstdarg>
#include <cstdio>

namespace vm {

static void emit(const char* text) {
    if (hooks.output) hooks.output(text);
    else std::fputs(text, stdout);
}

static void emitf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 255 characters is cut, newline included; the rows here stay below that because a
// semaphore name has at most 127 characters.
static void emitf(const char* format, ...) {
    char line[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    emit(line);
}

void semastatus() {
    emit("#   Rd LRd  Ap LAp  Wr LWr  O Name\n");
    for (int i = 0; i < SEMA_MAX; ++i) {
        const sema_entry& e = semas[i];
        // An empty name marks a free entry. The index printed for the others is the number
        // openfilestatus shows under Sema, so the two tables can be matched.
        if (!e.name[0]) continue;
        emitf("%-3d%2d  %2d  %2d  %2d  %2d  %2d   %d %s\n", i, e.count[0], e.count[1], e.count[2],
              e.count[3], e.count[4], e.count[5], e.option, e.name);
    }
    emitf("\nfopens=%d (max=%d), hopens=%d (max=%d).\n", semacount.fopens, semacount.fopens_max,
          semacount.hopens, semacount.hopens_max);
    // Owner 0 stands for code running outside tasks, so its locks are listed too; only -1 means
    // free.
    for (const auto& l : locks)
        if (l.owner >= 0) emitf("tid=%d lock=\"%s\"\n", l.owner, l.name);
}

void openfilestatus() {
    emit("Desc P Sema Mode Task Owner    Name\n");
    for (int i = 0; i < NFILE; ++i) {
        const file_slot& f = files[i];
        if (f.sema < 0) continue;
        // Stream slots get a '*', plain descriptors a blank: slot 3, a stream on semaphore 12 in
        // mode 4, starts "  3  *  12   Wr".
        emitf("%3d  %c%4d%5s%5d  %-8.8s %s\n", i, f.stream ? '*' : ' ', f.sema,
              semamodename(f.mode), f.owner, taskname(f.owner), semas[f.sema].name);
    }
    emitf("\nNFILE=%d SEMA_MAX=%d\n", NFILE, SEMA_MAX);
}

} // namespace vm
