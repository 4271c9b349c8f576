// Task-owned memory: ownership, system blocks, the table limit and misuse.
#include "kernel_fixture.h"

#include "kernel/memory.h"

#include <cstring>

namespace vm::test {
namespace {

using Memory = KernelTest;

// Walks the whole table by index, because used entries may have free ones between them. A null tag
// counts every used entry; otherwise the stored tag must match exactly, which is why a cut tag has
// to be asked for in its cut form.
int used_blocks(const char* tag) {
    int n = 0;
    for (int i = 0; i < MAXBLOCKS; ++i) {
        memblock_info b{};
        if (memblock_at(i, b) && (!tag || strcmp(b.tag, tag) == 0)) ++n;
    }
    return n;
}

void make_blocks(char*) {
    t_malloc(10, "*sys");      // survives the task
    t_malloc(10, "plain");     // freed with the task, tag cut to "plai"
}

TEST_F(Memory, StarBlocksSurviveTheirTaskPlainOnesDoNot) {
    run(make_blocks);
    EXPECT_EQ(used_blocks("*sys"), 1);
    EXPECT_EQ(used_blocks("plai"), 0);
    EXPECT_EQ(used_blocks("plain"), 0);
    // No task end will free this block, so the test looks up its address in the table and frees it
    // by hand after checking the owner.
    for (int i = 0; i < MAXBLOCKS; ++i) {
        memblock_info b{};
        if (memblock_at(i, b) && strcmp(b.tag, "*sys") == 0) {
            EXPECT_EQ(b.owner, SYSTEM_OWNER);
            t_free(b.addr);
        }
    }
}

void* g_conv;
int g_ended_5, g_ended_7;
void holder_task(char*) { wdelay(10000); }
void handover(char*) {
    const int a = newprocess(0, 0, holder_task, "five");
    const int b = newprocess(0, 0, holder_task, "seven");
    g_conv = t_malloc(104, "conv");
    // The block is made by this task, not by a or b. Only this call ties it to b, so ending a must
    // leave it alone.
    t_settaskid(g_conv, b);
    killtask(a, 0);
    // Counted inside the task, between the two kills: 1 block after a has gone, 0 after b. Once
    // this task had ended, the two moments could no longer be told apart.
    g_ended_5 = used_blocks("conv");
    killtask(b, 0);
    g_ended_7 = used_blocks("conv");
}

TEST_F(Memory, HandedOverBlockIsFreedWithItsNewOwner) {
    run(handover);
    EXPECT_EQ(g_ended_5, 1);
    EXPECT_EQ(g_ended_7, 0);
}

int g_reached;
void exhaust(char*) {
    for (int i = 0; i < MAXBLOCKS + 1; ++i) {
        t_malloc(8, "many");
        // Set only after t_malloc has returned. The call that finds the table full does not come
        // back, so the value stays at the number of successful allocations.
        g_reached = i + 1;
    }
}

TEST_F(Memory, OneBlockBeyondTheTableEndsTheTask) {
    g_reached = 0;
    run(exhaust);
    // The task's own block and its parameter take two entries.
    EXPECT_EQ(g_reached, MAXBLOCKS - 2);
    EXPECT_NE(file("trace/syslog.vmr").find("t_malloc: many blk full"), std::string::npos);
    EXPECT_EQ(used_blocks(nullptr), 0);
}

void double_free(char*) {
    void* p = t_malloc(8, "dbl");
    t_free(p);
    t_free(p);
    t_free(nullptr);
}

TEST_F(Memory, FreeingTwiceOrNullIsReported) {
    run(double_free);
    const std::string log = file("trace/syslog.vmr");
    EXPECT_NE(log.find("no alloc"), std::string::npos);
    EXPECT_NE(log.find("t_free: blk NULL pointer"), std::string::npos);
}

void realloc_task(char*) {
    auto* p = static_cast<char*>(t_malloc(4, "grow"));
    strcpy(p, "abc");
    // The block may move, so the returned pointer replaces the old one, and the table entry is
    // then looked up by the new address.
    p = static_cast<char*>(t_realloc(p, 4000));
    EXPECT_STREQ(p, "abc");
    memblock_info b{};
    for (int i = 0; i < MAXBLOCKS; ++i)
        if (memblock_at(i, b) && b.addr == p) { EXPECT_EQ(b.size, 4000u); }
}

TEST_F(Memory, ReallocKeepsContentAndRecordsTheNewSize) { run(realloc_task); }

void status_task(char*) {
    // The larger block is made first, so the order expected by size (100 before 300) differs from
    // the order of allocation.
    t_malloc(300, "bbbb");
    t_malloc(100, "AAAA");
    output().clear();
    memstatus("S");
}

TEST_F(Memory, StatusMemoryBySize) {
    run(status_task);
    const std::string& out = output();
    ASSERT_EQ(out.rfind("Blk  Size Address  Task Name\n", 0), 0u);
    EXPECT_LT(out.find(" AAAA\n"), out.find(" bbbb\n"));
    EXPECT_NE(out.find(" mems\n"), std::string::npos);   // the sort area shows too
}

} // namespace
} // namespace vm::test
