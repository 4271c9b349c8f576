// STATUS MEMORY: the block table in the order the sysop asks for.
#include "kernel/kout.h"
#include "kernel/memory.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <strings.h>

namespace vm {

namespace {
bool has_option(const char* options, char letter) {
    for (const char* p = options ? options : ""; *p; ++p)
        if (toupper(static_cast<unsigned char>(*p)) == letter) return true;
    return false;
}

// Prints the low 32 bits as eight padded digits, so comparing two texts with strcmp orders them
// like the numbers. out must have room for 11 bytes.
void address_text(void* addr, char* out) {
    snprintf(out, 11, "%08lX", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(addr) & 0xFFFFFFFFu));
}
} // namespace

void memstatus(const char* options) {
    // At most one of the four flags becomes true, with S before A, T and N: "NS" sorts by size.
    // Without any of these letters the table order stays.
    const bool by_size = has_option(options, 'S');
    const bool by_addr = !by_size && has_option(options, 'A');
    const bool by_task = !by_size && !by_addr && has_option(options, 'T');
    const bool by_name = !by_size && !by_addr && !by_task && has_option(options, 'N');
    // The work areas are task blocks themselves, so they show in the list.
    t_block order_blk(MAXBLOCKS * 4, "mems");
    std::optional<t_block> addr_blk, name_blk;
    if (by_addr) addr_blk.emplace(MAXBLOCKS * 11, "mema");
    if (by_name) name_blk.emplace(MAXBLOCKS * 8, "memn");
    auto* order = static_cast<std::int32_t*>(order_blk.get());
    if (!order) return;

    // Indexed by table position, like the values in order. Entries for free blocks stay unset, so
    // go through order to read it.
    memblock_info info[MAXBLOCKS];
    int n = 0;
    for (int i = 0; i < MAXBLOCKS; ++i)
        if (memblock_at(i, info[i])) order[n++] = i;

    // a and b are table indices taken from order, not positions within it.
    auto less = [&](std::int32_t a, std::int32_t b) {
        if (by_size) return info[a].size < info[b].size;
        if (by_addr) {
            char x[11], y[11];
            address_text(info[a].addr, x);
            address_text(info[b].addr, y);
            return strcmp(x, y) < 0;
        }
        if (by_task) return info[a].owner < info[b].owner;
        if (by_name) return strcasecmp(info[a].tag, info[b].tag) < 0;
        return a < b;
    };
    // order was filled with rising indices, so a stable sort leaves blocks with equal keys in
    // table order.
    std::stable_sort(order, order + n, less);

    kputs("Blk  Size Address  Task Name\n");
    for (int k = 0; k < n; ++k) {
        const memblock_info& b = info[order[k]];
        char addr[11];
        address_text(b.addr, addr);
        // The first column is the block's table index, not the row number, so it jumps when the
        // list is sorted.
        kout("%3d %5u %s%5d %s\n", order[k], b.size, addr, b.owner, b.tag);
    }
}

} // namespace vm
