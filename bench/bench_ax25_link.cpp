// The link machine's cost: 1 MB from one station to the other over the
// in-process channel (9600 baud, k 4, N1 256, virtual clock) at 0 % and
// 10 % frame loss. Counters: frames sent by both stations per I frame
// delivered in sequence, retransmitted I frames per delivered one, and the
// virtual time the transfer took; the CPU time per iteration is per MB.
#include "../tests/link/ax25_channel.h"

#include <benchmark/benchmark.h>

namespace {

using vm::test::channel_conditions;
using vm::test::link_pair;

void BM_LinkMegabyte(benchmark::State& state) {
    const int loss = int(state.range(0));
    const int k = int(state.range(1));
    const bool v22 = state.range(2) != 0;
    const auto data = vm::test::pattern_bytes(1 << 20, 42);
    double sent = 0, delivered = 0, resent = 0, seconds = 0;
    std::uint64_t seed = 1;
    for (auto _ : state) {
        vm::platform::set_virtual_clock(true);
        vm::ax25::link_params p;
        p.maxframe = k;
        p.v22 = v22;
        link_pair lp(channel_conditions{.drop_pct = loss}, p, p, ++seed);
        lp.own[0].out = data;
        const std::uint64_t t0 = vm::platform::mono_ms();
        if (!lp.connect() || !lp.run_until([&] { return lp.transferred(); }, 48 * 3600000ull)) {
            state.SkipWithError("transfer failed");
            break;
        }
        lp.a.disconnect();
        lp.run_until([&] { return lp.a.finished() && lp.b.finished(); }, 3600000);
        seconds += double(vm::platform::mono_ms() - t0) / 1000.0;
        sent += double(lp.a.stats().frames_sent + lp.b.stats().frames_sent);
        resent += double(lp.a.stats().i_resent);
        delivered += double(lp.b.stats().i_accepted);
        benchmark::DoNotOptimize(lp.own[1].in.data());
    }
    vm::platform::set_virtual_clock(false);
    state.counters["frames_per_delivered"] = delivered > 0 ? sent / delivered : 0;
    state.counters["resent_per_delivered"] = delivered > 0 ? resent / delivered : 0;
    state.counters["virtual_s"] = benchmark::Counter(seconds, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_LinkMegabyte)
    ->ArgNames({"loss", "k", "mod128"})
    ->Args({0, 4, 0})
    ->Args({10, 4, 0})
    ->Args({0, 7, 0})
    ->Args({10, 7, 0})
    ->Args({0, 32, 1})
    ->Args({10, 32, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
