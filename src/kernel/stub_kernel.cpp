// Temporary stand-in until the scheduler and task memory land; delete with them.
#include "kernel/box.h"
#include "kernel/hooks.h"
#include "kernel/memory.h"
#include "kernel/task.h"
#include "platform/clock.h"
#include <cstdlib>
namespace vm {
// Answers the kernel calls for a program without tasks: there is no current task or session, waits
// return 1 at once, and memory comes from the C heap.
box_state box;
kernel_hooks hooks;
int tasknum() { return -1; }
tcb* curtcb() { return nullptr; }
session_t* cursession() { return nullptr; }
tcb* tcbof(int) { return nullptr; }
const char* taskname(int) { return "SYSTEM"; }
int wait_event(int) { return 1; }
int wdelay(unsigned) { return 1; }
void setfuncname(const char*) {}
void setinputline(const char*) {}
// Cut to 16 bits, the count wraps after 65536 * 55 ms, about an hour.
std::uint16_t ticks() { return std::uint16_t(platform::mono_ms() / 55); }
void t_lock() {}
void t_unlock(int) {}
void* t_malloc(unsigned size, const char*) { return calloc(1, size ? size : 1); }
void t_free(void* p) { free(p); }
void* t_realloc(void* p, unsigned n) { return realloc(p, n); }
}
