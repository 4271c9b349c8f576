#include "platform/fiber.h"

#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define VM_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VM_FIBER_ASAN 1
#endif
#endif

#ifdef VM_FIBER_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

#if defined(__x86_64__)
// Saves the callee-saved registers and the floating-point control words on the
// current stack, stores the stack pointer in *save, and continues on `next`.
extern "C" void vm_fiber_switch(void** save, void* next);
asm(R"(
    .text
    .globl vm_fiber_switch
    .type vm_fiber_switch, @function
vm_fiber_switch:
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $8, %rsp
    stmxcsr (%rsp)
    fnstcw 4(%rsp)
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    ldmxcsr (%rsp)
    fldcw 4(%rsp)
    addq $8, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    ret
    .size vm_fiber_switch, .-vm_fiber_switch
    .section .note.GNU-stack,"",@progbits
    .text
)");
#endif

namespace vm::platform {

namespace {
std::size_t pagesize() {
    static const std::size_t size = std::size_t(::sysconf(_SC_PAGESIZE));
    return size;
}

// AddressSanitizer needs to know where the stack of the target lies; the
// thread's own stack is learnt on the first switch away from it.
const void* main_stack_bottom = nullptr;

// Recently released stacks, kept mapped so that creating a task does not
// have to map, fault in and fill a whole new stack.
struct spare_stack {
    void* map;
    std::size_t mapsize;
    std::size_t clean;
    unsigned char fill;
};
constexpr int MAXSPARE = 16;
spare_stack spares[MAXSPARE];
int nspare = 0;

bool take_spare(fiber& f, std::size_t total, unsigned char fill) {
    for (int i = nspare - 1; i >= 0; --i) {
        if (spares[i].mapsize != total) continue;
        const spare_stack s = spares[i];
        spares[i] = spares[--nspare];
        f = fiber{};
        f.map = s.map;
        f.mapsize = s.mapsize;
        f.stack = static_cast<unsigned char*>(s.map) + pagesize();
        f.stacksize = total - pagesize();
        const std::size_t clean = s.fill == fill ? s.clean : 0;
        memset(f.stack + clean, fill, f.stacksize - clean);
        return true;
    }
    return false;
}
std::size_t main_stack_size = 0;

void before_switch(fiber& from, const fiber& to, bool from_done) {
#ifdef VM_FIBER_ASAN
    const void* bottom = to.stack ? to.stack : main_stack_bottom;
    std::size_t size = to.stack ? to.stacksize : main_stack_size;
    __sanitizer_start_switch_fiber(from_done ? nullptr : &from.fake_stack, bottom, size);
#else
    (void)from; (void)to; (void)from_done;
#endif
}

void after_switch(fiber& self) {
#ifdef VM_FIBER_ASAN
    const void* old_bottom = nullptr;
    std::size_t old_size = 0;
    __sanitizer_finish_switch_fiber(self.fake_stack, &old_bottom, &old_size);
    if (!main_stack_bottom && old_bottom && self.stack) {
        main_stack_bottom = old_bottom;
        main_stack_size = old_size;
    }
#else
    (void)self;
#endif
}
} // namespace

void fiber_init_main(fiber& f) {
    f = fiber{};
}

namespace {
int map_stack(fiber& f, std::size_t total, unsigned char fill) {
    const std::size_t page = pagesize();
    void* map = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (map == MAP_FAILED) return -1;
    if (::mprotect(map, page, PROT_NONE) != 0) {
        ::munmap(map, total);
        return -1;
    }
    f = fiber{};
    f.map = map;
    f.mapsize = total;
    f.stack = static_cast<unsigned char*>(map) + page;
    f.stacksize = total - page;
    memset(f.stack, fill, f.stacksize);
    return 0;
}
} // namespace

int fiber_create(fiber& f, std::size_t stacksize, void (*entry)(), unsigned char fill) {
    const std::size_t page = pagesize();
    stacksize = (stacksize + page - 1) / page * page;
    const std::size_t total = stacksize + page;
    if (!take_spare(f, total, fill) && map_stack(f, total, fill) != 0) return -1;
    f.fill = fill;
#if defined(__x86_64__)
    // A first frame as vm_fiber_switch leaves it: control words, six zeroed
    // registers, then `entry` as the return address above a null one, so that
    // entry starts with the stack aligned as after a call.
    auto* top = reinterpret_cast<std::uintptr_t*>(f.stack + stacksize);
    *--top = 0;
    *--top = reinterpret_cast<std::uintptr_t>(entry);
    for (int i = 0; i < 6; ++i) *--top = 0;
    *--top = 0x037F'00001F80ull;   // x87 control word (high half), MXCSR (low half)
    f.sp = top;
#else
    getcontext(&f.uc);
    f.uc.uc_stack.ss_sp = f.stack;
    f.uc.uc_stack.ss_size = stacksize;
    f.uc.uc_link = nullptr;
    makecontext(&f.uc, entry, 0);
#endif
    return 0;
}

void fiber_destroy(fiber& f, std::size_t clean) {
    if (f.map) {
#ifdef VM_FIBER_ASAN
        // Frames of the ended fiber are still marked in the shadow memory.
        if (f.stack) __asan_unpoison_memory_region(f.stack, f.stacksize);
#endif
        if (nspare < MAXSPARE && f.stack) spares[nspare++] = spare_stack{f.map, f.mapsize, clean, f.fill};
        else ::munmap(f.map, f.mapsize);
    }
    f = fiber{};
}

void fiber_switch(fiber& from, fiber& to) {
    before_switch(from, to, false);
#if defined(__x86_64__)
    vm_fiber_switch(&from.sp, to.sp);
#else
    swapcontext(&from.uc, &to.uc);
#endif
    after_switch(from);
}

void fiber_exit_to(fiber& from, fiber& to) {
    from.finished = true;
    before_switch(from, to, true);
#if defined(__x86_64__)
    void* discard = nullptr;
    vm_fiber_switch(&discard, to.sp);
#else
    setcontext(&to.uc);
#endif
    std::abort();
}

void fiber_started(fiber& self) { after_switch(self); }

bool fiber_guard_hit(const fiber& f, const void* addr) {
    auto* p = static_cast<const unsigned char*>(addr);
    auto* base = static_cast<const unsigned char*>(f.map);
    return base && p >= base && p < base + pagesize();
}

} // namespace vm::platform
