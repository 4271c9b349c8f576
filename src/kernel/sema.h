// sema.h — shared file access. Every data file is opened here: a semaphore per
// file name decides from the access class ('s' short, 'l' long) and the open
// mode whether an open may go ahead, must wait or is refused. The layer also
// owns the handle table (numbers 0..19, the layer's own), deletes marked files
// and keeps the named locks ("sendlock", "purgereorg", ...).
#pragma once

#include <cstdio>

namespace vm {

constexpr int SEMA_MAX = 40;
constexpr int NFILE = 20;
constexpr int MAXLOCKS = 60;

enum sema_mode { M_RD = 0, M_LRD = 1, M_AP = 2, M_LAP = 3, M_WR = 4, M_LWR = 5 };

FILE* s_fopen(const char* path, const char* mode);
void s_fclose(FILE* f);
int s_open(const char* path, const char* mode);      // handle 0..19, or -1
void s_close(int handle);
int s_fd(int handle);                                // OS descriptor of a handle, -1
void s_fsetopt(FILE* f, int option);                 // 1 delete at task end, 2 at close
void s_setopt(int handle, int option);
int sema_set(const char* path, int mode);
void s_clr(int index, int mode);
int s_status(const char* path);
void resetreadonly(const char* path);
int s_erase(const char* path);                       // 0 done, -1 failed
int s_rename(const char* from, const char* to);      // 0 done, -1 failed
int semalock(const char* name);
int semalocked(const char* name);
void semaunlock(const char* name);
void s_closeall(int tid);
void sema_init();
void semastatus();                                   // STATUS SEMAPHORES
void openfilestatus();                               // STATUS OPENFILES

// The canonical on-disk form of a box path: lower case, '/' separators.
void canonpath(const char* in, char* out, unsigned outsize);

// ---- layer internals, shared by sema_*.cpp and their tests ------------------

constexpr int SEMA_NAMELEN = 127;     // canonical file name in a semaphore
constexpr int LOCK_NAMELEN = 50;      // name of a named lock

// One file name in use: holders per mode (M_RD .. M_LWR) and the delete
// option (0 none, 1 delete if still open when the owner ends, 2 at close).
struct sema_entry {
    char name[SEMA_NAMELEN + 1] = {};   // empty = free entry
    unsigned char count[6] = {};
    unsigned char option = 0;
};

// One handle slot: a stream (stream set) or a plain OS descriptor (fd set).
struct file_slot {
    int sema = -1;                      // -1 = free slot
    int mode = -1;
    int owner = -1;
    FILE* stream = nullptr;
    int fd = -1;
};

struct lock_entry {
    char name[LOCK_NAMELEN + 1] = {};
    int owner = -1;                     // -1 = free entry
};

struct sema_counters {
    int fopens = 0, fopens_max = 0;     // open streams, highest since start
    int hopens = 0, hopens_max = 0;     // open plain handles, highest since start
};

extern sema_entry semas[SEMA_MAX];
extern file_slot files[NFILE];
extern lock_entry locks[MAXLOCKS];
extern sema_counters semacount;

// Mode number (M_RD .. M_LWR) of a mode string such as "srb" or "lw+b"; a
// malformed one is the level-4 "s_fmode" trace (the box stops), -1 if it returns.
int s_fmode(const char* mode);
const char* semamodename(int mode);      // "Rd" .. "LWr"
// Canonical semaphore name of a path; -1 when it does not fit SEMA_NAMELEN.
int semaname(const char* path, char (&name)[SEMA_NAMELEN + 1]);
int semafind(const char* name);          // index of a canonical name, or -1
int semaowner();                         // owner number of the current task (0 outside tasks)
void semaunlockall(int tid);             // frees every named lock of a task
// Copies a file to a new name through a temporary file beside the target; the
// source is left alone. 0, or -1 with errno set and no temporary file left.
int copyreplace(const char* from, const char* to);

} // namespace vm
