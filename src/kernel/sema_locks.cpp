// sema_locks.cpp — named locks for critical sections longer than one open
// ("sendlock", "purgereorg", the short name of a board being rebuilt, ...).
// A lock belongs to the task that took it and is freed when that task ends.
// Names are compared without regard to letter case.
#include "kernel/sema.h"
#include "kernel/trace.h"

#include <cstring>

namespace vm {

static void lockname(const char* in, char (&out)[LOCK_NAMELEN + 1]) {
    canonpath(in, out, sizeof out);
}

static int findlock(const char* name) {
    for (int i = 0; i < MAXLOCKS; ++i)
        if (locks[i].owner >= 0 && std::strcmp(locks[i].name, name) == 0) return i;
    return -1;
}

int semalock(const char* name) {
    char n[LOCK_NAMELEN + 1];
    lockname(name, n);
    if (findlock(n) >= 0) return 0;
    for (auto& l : locks) {
        if (l.owner >= 0) continue;
        std::strcpy(l.name, n);
        l.owner = semaowner();
        return 1;
    }
    trace(2, "semalock", "locks full %s", n);
    return 0;
}

int semalocked(const char* name) {
    char n[LOCK_NAMELEN + 1];
    lockname(name, n);
    return findlock(n) >= 0;
}

void semaunlock(const char* name) {
    char n[LOCK_NAMELEN + 1];
    lockname(name, n);
    const int me = semaowner();
    for (auto& l : locks)
        if (l.owner == me && std::strcmp(l.name, n) == 0) l = lock_entry{};
}

void semaunlockall(int tid) {
    for (auto& l : locks)
        if (l.owner == tid) l = lock_entry{};
}

} // namespace vm
