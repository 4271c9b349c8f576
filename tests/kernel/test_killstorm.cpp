// Creating and killing many tasks in the middle of their work leaks nothing:
// under LeakSanitizer (the asan build) any block or object left behind fails
// the run.
#include "kernel_fixture.h"

#include "kernel/memory.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vm::test {
namespace {

using KillStorm = KernelTest;

int g_alive;
struct tracked {
    tracked() { ++g_alive; }
    ~tracked() { --g_alive; }
};

void deep_work(int depth) {
    tracked guard;
    auto owned = std::make_unique<std::vector<int>>(100, depth);
    std::map<int, std::string> table{{depth, std::string(200, 'w')}};
    if (depth > 0) deep_work(depth - 1);
    else
        for (;;) wdelay(55u * unsigned(1 + depth % 3));
}

void worker(char* param) {
    t_malloc(64, "work");
    t_malloc(32, "more");
    deep_work(param[0] - '0');
}

void storm(char*) {
    int alive[8] = {};
    for (int round = 0; round < 10000; ++round) {
        const int slot = round % 8;
        if (alive[slot]) killtask(alive[slot], 0);
        const char depth[2] = {char('0' + round % 7), 0};
        alive[slot] = newprocess(0, 0, worker, depth);
        if (round % 3 == 0) wdelay(55);
    }
    for (int tid : alive)
        if (tid) killtask(tid, 0);
}

TEST_F(KillStorm, TenThousandKilledTasksLeaveNothingBehind) {
    g_alive = 0;
    run(storm);
    EXPECT_EQ(g_alive, 0);
    for (int i = 0; i < MAXBLOCKS; ++i) {
        memblock_info b{};
        EXPECT_EQ(memblock_at(i, b), 0) << b.tag;
    }
}

} // namespace
} // namespace vm::test
