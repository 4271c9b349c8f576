// memory.h — task-owned memory. Every block of the box is recorded with its
// size, a four-character tag and the owning task, so that a task's blocks are
// all freed when it ends. Tags starting with '*' make system blocks (never
// freed by t_allfree); so does an allocation while no task runs.
#pragma once

#include <cstdint>

namespace vm {

// The table must hold every block of 80 tasks at once (each needs its task
// block and usually a parameter block, plus the session's own blocks), so it
// is larger than one entry per task and parameter.
constexpr int MAXBLOCKS = 600;
constexpr int SYSTEM_OWNER = 255;

void* t_malloc(unsigned size, const char* tag);      // null only outside a task
void t_free(void* block);
void* t_realloc(void* block, unsigned size);
int t_settaskid(void* block, int tid);               // 1 done, 0 not found
void t_allfree(int tid);
void freenext();
int heapcheck();                                     // negative when damaged
void memstatus(const char* options);                 // STATUS MEMORY
void meminit();                                      // clear the table (process start)

// For STATUS and tests.
struct memblock_info { void* addr; unsigned size; char tag[5]; int owner; };
int memblock_at(int index, memblock_info& info_r);   // 1 used, 0 free

// Owns a task block for a scope; t_free on leaving (also when the task is killed).
class t_block {
public:
    t_block(unsigned size, const char* tag) : _p(t_malloc(size, tag)) {}
    t_block(const t_block&) = delete;
    t_block& operator=(const t_block&) = delete;
    ~t_block() { if (_p) t_free(_p); }
    void* get() const { return _p; }
    void* release() { void* p = _p; _p = nullptr; return p; }
private:
    void* _p;
};

} // namespace vm
