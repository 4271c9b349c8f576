// sema_table.cpp — the semaphore table: one entry per file name in use, a hold
// counter per access mode, and the rules that let an open go ahead, wait or
// fail. Readers never block writers; short holds (modes 2 and 4) make others
// wait, long holds (modes 3 and 5) make them fail at once.
//
// The tables change only between yields, so no further locking is needed; the
// one yield here is the sleep of the waiting loop, after which everything is
// looked up again (the entry may have been freed and reused meanwhile).
#include "kernel/sema.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cstring>

namespace vm {

sema_entry semas[SEMA_MAX];
file_slot files[NFILE];
lock_entry locks[MAXLOCKS];
sema_counters semacount;

void sema_init() {
    for (auto& e : semas) e = sema_entry{};
    for (auto& f : files) f = file_slot{};
    for (auto& l : locks) l = lock_entry{};
    semacount = sema_counters{};
}

int s_fmode(const char* mode) {
    const char* m = mode ? mode : "";
    bool ok = (m[0] == 's' || m[0] == 'l') && (m[1] == 'r' || m[1] == 'a' || m[1] == 'w');
    bool update = false;
    // "rb+" is as much an update as "r+b": both open the file for writing.
    for (const char* p = m + 2; ok && *p; ++p) {
        if (*p == '+') update = true;
        else if (*p != 'b' && *p != 't') ok = false;
    }
    if (!ok) {
        trace(4, "s_fmode", "mode syntax %s", m);
        return -1;
    }
    const int longaccess = m[0] == 'l';
    if (m[1] == 'r' && !update) return M_RD + longaccess;
    if (m[1] == 'a') return M_AP + longaccess;
    return M_WR + longaccess;
}

const char* semamodename(int mode) {
    static const char* const names[6] = {"Rd", "LRd", "Ap", "LAp", "Wr", "LWr"};
    return mode >= 0 && mode < 6 ? names[mode] : "?";
}

int semaname(const char* path, char (&name)[SEMA_NAMELEN + 1]) {
    name[0] = 0;
    if (!path || std::strlen(path) > unsigned(SEMA_NAMELEN)) return -1;
    canonpath(path, name, sizeof name);   // never longer than its input
    return 0;
}

int semafind(const char* name) {
    for (int i = 0; i < SEMA_MAX; ++i)
        if (semas[i].name[0] && std::strcmp(semas[i].name, name) == 0) return i;
    return -1;
}

int semaowner() {
    const int tid = tasknum();
    return tid < 0 ? 0 : tid;
}

static int take_free_entry(const char* name, int mode) {
    for (int i = 0; i < SEMA_MAX; ++i) {
        if (semas[i].name[0]) continue;
        semas[i] = sema_entry{};
        std::strncpy(semas[i].name, name, SEMA_NAMELEN);
        semas[i].count[mode] = 1;
        return i;
    }
    trace(4, "sema_set", "semas full");
    return -1;
}

int sema_set(const char* path, int mode) {
    char name[SEMA_NAMELEN + 1];
    if (!path || !*path) {
        trace(2, "sema_set", "fname empty");
        return -1;
    }
    if (semaname(path, name) < 0) {
        trace(2, "sema_set", "path too long %s", path);
        return -1;
    }
    if (mode < M_RD || mode > M_LWR) {
        trace(2, "sema_set", "%s: mode %d", name, mode);
        return -1;
    }
    for (;;) {
        const int i = semafind(name);
        if (i < 0) return take_free_entry(name, mode);
        sema_entry& e = semas[i];
        if (e.count[M_LWR]) return -1;
        if (mode >= M_AP && e.count[M_LAP]) {
            trace(0, "sema_set", "longappend %s", name);
            return -1;
        }
        if (!e.count[M_WR] && !e.count[M_AP]) {
            ++e.count[mode];
            return i;
        }
        // Without a task to put to sleep there is no waiting: refuse.
        if (wdelay(mode <= M_LRD ? 528 : 529)) return -1;
    }
}

void s_clr(int index, int mode) {
    if (index < 0 || index >= SEMA_MAX || !semas[index].name[0]) {
        trace(3, "s_clr", "%d: no such handle", index);
        return;
    }
    sema_entry& e = semas[index];
    if (mode < M_RD || mode > M_LWR || !e.count[mode]) {
        trace(2, "s_clr", "%s: mode %d not set", e.name, mode);
        return;
    }
    --e.count[mode];
    for (unsigned char c : e.count)
        if (c) return;
    e = sema_entry{};
}

int s_status(const char* path) {
    char name[SEMA_NAMELEN + 1];
    if (semaname(path, name) < 0 || !name[0]) return 0;
    const int i = semafind(name);
    if (i < 0) return 0;
    const sema_entry& e = semas[i];
    if (e.count[M_WR] || e.count[M_LWR]) return 3;
    if (e.count[M_AP] || e.count[M_LAP]) return 2;
    return e.count[M_RD] || e.count[M_LRD] ? 1 : 0;
}

} // namespace vm
