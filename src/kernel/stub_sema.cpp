// Temporary stand-in until the semaphore layer lands; delete with it.
#include "kernel/sema.h"
#include <cstring>
namespace vm {
// Passes opening, closing, erasing and renaming of C files to the C library and answers the other
// calls with fixed results: s_open gives -1, semalock grants with 1. s_fopen skips the first
// character of mode, so mode must not be empty.
FILE* s_fopen(const char* path, const char* mode) { return fopen(path, mode + 1); }
void s_fclose(FILE* f) { if (f) fclose(f); }
int s_open(const char*, const char*) { return -1; }
void s_close(int) {}
int s_fd(int) { return -1; }
void s_fsetopt(FILE*, int) {}
void s_setopt(int, int) {}
int sema_set(const char*, int) { return 0; }
void s_clr(int, int) {}
int s_status(const char*) { return 0; }
void resetreadonly(const char*) {}
int s_erase(const char* path) { return remove(path) == 0 ? 0 : -1; }
int s_rename(const char* a, const char* b) { return rename(a, b) == 0 ? 0 : -1; }
int semalock(const char*) { return 1; }
int semalocked(const char*) { return 0; }
void semaunlock(const char*) {}
void s_closeall(int) {}
void sema_init() {}
void semastatus() {}
void openfilestatus() {}
// strncpy leaves a full buffer unterminated, hence the final NUL; n must be at least 1.
void canonpath(const char* in, char* out, unsigned n) { strncpy(out, in, n - 1); out[n - 1] = 0; }
}
