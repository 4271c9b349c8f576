// Task kernel costs: a yield round trip through the scheduler, and creating
// plus killing a task.
#include "kernel/task.h"

#include <benchmark/benchmark.h>

namespace {

benchmark::State* g_state;

void yielder(char*) {
    for (auto _ : *g_state) vm::wait_event(vm::EV_YIELD);
}

void BM_YieldRoundTrip(benchmark::State& state) {
    g_state = &state;
    vm::maintask_with(yielder, "bench", 0);
}
BENCHMARK(BM_YieldRoundTrip);

void sleeper(char*) { vm::wdelay(60000); }

void creator(char*) {
    for (auto _ : *g_state) {
        const int tid = vm::newprocess(0, 0, sleeper, "child");
        vm::killtask(tid, 0);
    }
}

void BM_CreateAndKill(benchmark::State& state) {
    g_state = &state;
    vm::maintask_with(creator, "bench", 0);
}
BENCHMARK(BM_CreateAndKill);

} // namespace
