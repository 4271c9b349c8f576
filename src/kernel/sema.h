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

} // namespace vm
