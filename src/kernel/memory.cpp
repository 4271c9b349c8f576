// Task-owned memory: the 150-entry block table.
#include "kernel/memory.h"

#include "kernel/task.h"
#include "kernel/trace.h"

#include <cstdlib>
#include <cstring>

namespace vm {

namespace {
// An entry is free exactly when addr is null; the other fields then hold the values set by
// clear_entry. size is the size the caller asked for, even where more was allocated.
struct block_entry {
    void* addr;
    unsigned size;
    char tag[5];
    std::uint8_t owner;
};
block_entry table[MAXBLOCKS];
// Holds at most one block: the current task's own, parked here by t_allfree with its table entry
// already cleared.
void* nextfree_block = nullptr;

void clear_entry(block_entry& e) {
    e.addr = nullptr;
    e.size = 0;
    e.tag[0] = 0;
    e.owner = SYSTEM_OWNER;
}

// Linear scan over the whole table. The test of e.addr keeps a null argument from matching a free
// entry, which t_realloc relies on.
block_entry* find(const void* block) {
    for (auto& e : table)
        if (e.addr && e.addr == block) return &e;
    return nullptr;
}

// Runs during static initialization. Zeroed memory alone would give every entry owner 0 instead of
// SYSTEM_OWNER, and t_allfree(0) would then take free entries for damaged ones.
struct table_init {
    table_init() { meminit(); }
} init_at_start;
} // namespace

void meminit() {
    for (auto& e : table) clear_entry(e);
    nextfree_block = nullptr;
}

void* t_malloc(unsigned size, const char* tag) {
    block_entry* slot = nullptr;
    for (auto& e : table)
        if (!e.addr) {
            slot = &e;
            break;
        }
    if (!slot) {
        trace(3, "t_malloc", "%.4s blk full", tag);
        return nullptr;
    }
    // A request for 0 bytes still gets one, so a null result means failure here. The memory comes
    // zero-filled.
    void* p = calloc(1, size ? size : 1);
    if (!p) {
        trace(3, "t_malloc", "%.4s fail %ld Bytes", tag, long(size));
        return nullptr;
    }
    slot->addr = p;
    slot->size = size;
    strncpy(slot->tag, tag, 4);
    slot->tag[4] = 0;
    const int tid = tasknum();
    slot->owner = (tag[0] == '*' || tid < 0) ? std::uint8_t(SYSTEM_OWNER) : std::uint8_t(tid);
    return p;
}

void t_free(void* block) {
    if (!block) {
        trace(2, "t_free", "blk NULL pointer");
        return;
    }
    block_entry* e = find(block);
    if (!e) {
        trace(2, "t_free", "%p no alloc", block);
        return;
    }
    free(e->addr);
    clear_entry(*e);
}

void* t_realloc(void* block, unsigned size) {
    block_entry* e = find(block);
    if (!e) {
        trace(3, "realloc", "%p no alloc", block);
        return nullptr;
    }
    // If this fails, the old block stays valid and its entry unchanged. Bytes gained by growing
    // are not zeroed, unlike those from t_malloc.
    void* p = realloc(e->addr, size ? size : 1);
    if (!p) {
        trace(3, "realloc", "%s fail %u Bytes", e->tag, size);
        return nullptr;
    }
    e->addr = p;
    e->size = size;
    return p;
}

int t_settaskid(void* block, int tid) {
    if (!block) {
        trace(2, "t_settaskid", "blk NULL pointer");
        return 0;
    }
    block_entry* e = find(block);
    if (!e) {
        trace(2, "t_settaskid", "%p no alloc", block);
        return 0;
    }
    e->owner = std::uint8_t(tid);
    return 1;
}

// The block of the task being removed is still in use (its tcb is current), so
// its freeing waits until freenext().
void t_allfree(int tid) {
    for (auto& e : table) {
        if (e.owner != tid || e.owner == SYSTEM_OWNER) continue;
        if (e.addr && e.addr == curtcb()) {
            if (nextfree_block) trace(2, "t_allfree", "nextfree busy");
            else nextfree_block = e.addr;
            clear_entry(e);
            continue;
        }
        if (e.addr) free(e.addr);
        else trace(2, "t_allfree", "NULL %d %s \"%s\"", tid, taskname(tid), e.tag);
        // Resets the owner to SYSTEM_OWNER as well, so a later call for a reused task number skips
        // this entry.
        clear_entry(e);
    }
}

// resume calls this right after the switch back to the scheduler, when the ended task no longer
// runs on its block.
void freenext() {
    if (!nextfree_block) return;
    free(nextfree_block);
    nextfree_block = nullptr;
}

int heapcheck() { return 0; }

int memblock_at(int index, memblock_info& info_r) {
    if (index < 0 || index >= MAXBLOCKS || !table[index].addr) return 0;
    const block_entry& e = table[index];
    info_r.addr = e.addr;
    info_r.size = e.size;
    memcpy(info_r.tag, e.tag, sizeof info_r.tag);
    info_r.owner = e.owner;
    return 1;
}

} // namespace vm
