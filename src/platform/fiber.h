// fiber.h — stackful execution contexts for the task kernel.
//
// Each fiber has its own stack with an inaccessible guard page below it. The
// switch is annotated for AddressSanitizer so that it follows the stacks.
#pragma once

#include <cstddef>
#include <ucontext.h>

namespace vm::platform {

struct fiber {
#if defined(__x86_64__)
    void* sp = nullptr;           // saved stack pointer of a suspended fiber
#else
    ucontext_t uc{};
#endif
    void* map = nullptr;          // mapping: guard page + stack
    std::size_t mapsize = 0;
    unsigned char* stack = nullptr; // lowest usable byte
    std::size_t stacksize = 0;
    void* fake_stack = nullptr;   // AddressSanitizer's bookkeeping
    unsigned char fill = 0;       // pattern the stack was filled with
    bool finished = false;        // stack no longer in use; do not switch back
};

// The fiber that represents the thread's own stack (the scheduler).
void fiber_init_main(fiber& f);
// 0 done, -1 when the stack could not be mapped. The stack is filled with
// `fill` first (a pattern to measure how deep it was used).
int fiber_create(fiber& f, std::size_t stacksize, void (*entry)(), unsigned char fill);
// Releases the stack. `clean` bytes from its bottom are known to still hold the
// fill pattern; such a stack is kept for the next fiber_create, which then
// refills only the part above them.
void fiber_destroy(fiber& f, std::size_t clean = 0);
// Saves the current context in `from` and continues `to`. Returns when some
// fiber switches back to `from`.
void fiber_switch(fiber& from, fiber& to);
// Last switch out of a fiber whose stack is done with.
[[noreturn]] void fiber_exit_to(fiber& from, fiber& to);
// To be called first thing on a new fiber's stack.
void fiber_started(fiber& self);
// True when addr lies in the guard page of a fiber.
bool fiber_guard_hit(const fiber& f, const void* addr);

} // namespace vm::platform
