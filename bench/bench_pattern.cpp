// The pattern matcher on one line of a log: the plain-substring path, the
// item path, and repetitions that would make a backtracker spin.
#include "store/pattern.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const std::string logline =
    "2024-05-01 10:00:12 DB0ABC: fwd to DB0XYZ done, 12 mails, 34567 bytes, bid 123456DB0ABC\n";

void run(benchmark::State& state, const char* pattern, const std::string& text)
{
    vm::regex_t rx;
    vm::regex_init(rx, 0);
    if (!vm::regex_compile(rx, pattern)) {
        state.SkipWithError("pattern does not compile");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(vm::regex_match(rx, text.c_str()));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

void BM_Plain(benchmark::State& state) { run(state, "db0xyz", logline); }
void BM_Items(benchmark::State& state) { run(state, "^2024.*fwd to [a-z0-9]+ done", logline); }
void BM_ItemsNoMatch(benchmark::State& state) { run(state, "bid [0-9]+XX$", logline); }

void BM_Stars(benchmark::State& state)
{
    const std::string as(std::size_t(state.range(0)), 'A');
    run(state, "A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*B", as);
}

BENCHMARK(BM_Plain);
BENCHMARK(BM_Items);
BENCHMARK(BM_ItemsNoMatch);
BENCHMARK(BM_Stars)->Arg(64)->Arg(257)->Arg(4096);

} // namespace
