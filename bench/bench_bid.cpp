// BID database: bidnewfilename over 1,000,000 BIDs, for BIDs that are known
// (one hash entry and a walk along the chain) and for BIDs that are not (the
// whole chain of their hash value). Every lookup opens and closes both files,
// as the box does.
#include "kernel/numcode.h"
#include "kernel/task.h"
#include "store/bid.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr long BIDS = 1000000;

std::string bid_of(long i, char first = 'A')
{
    char b[16];
    std::snprintf(b, sizeof b, "%c%1X%cDB0ABC%03lX", first, unsigned(1 + i % 12), char('0' + i % 10),
                  i % 4096);
    b[3] = char('A' + i / 4096 % 26);           // keeps the million apart
    b[4] = char('A' + i / 106496 % 26);
    return b;
}

// Both files in one go, chains linked as bidrein links them.
void build_files()
{
    std::vector<std::uint8_t> data(std::size_t(BIDS + 1) * vm::BIDRECSIZE, 0);
    std::vector<std::int32_t> slots(vm::BIDHASHSLOTS, 0);
    for (long i = 0; i < BIDS; ++i) {
        vm::bid_record r{};
        std::snprintf(r.bid, sizeof r.bid, "%s", bid_of(i).c_str());
        std::snprintf(r.file, sizeof r.file, "ALL/%07ld", i);
        const std::uint16_t h = vm::strhash(r.bid);
        r.next = slots[h];
        slots[h] = std::int32_t(i + 1);
        std::uint8_t raw[vm::BIDRECSIZE];
        vm::bid_encode(r, raw);
        std::copy(raw, raw + vm::BIDRECSIZE, data.begin() + std::ptrdiff_t((i + 1) * vm::BIDRECSIZE));
    }
    std::ofstream("bids2.vmr", std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    std::string hash(std::size_t(vm::BIDHASHSIZE), '\0');
    for (int s = 0; s < vm::BIDHASHSLOTS; ++s)
        for (int b = 0; b < 4; ++b)
            hash[std::size_t(s * 4 + b)] = char(std::uint32_t(slots[std::size_t(s)]) >> (8 * b));
    std::ofstream("bidh2.vmr", std::ios::binary).write(hash.data(), std::streamsize(hash.size()));
}

benchmark::State* g_state;
bool g_known;

void lookups(char*)
{
    long i = 0, wrong = 0;
    for (auto _ : *g_state) {
        const std::string bid = bid_of(i, g_known ? 'A' : 'Z');
        const char* f = vm::bidnewfilename(bid.c_str());
        if ((f != nullptr) != g_known) ++wrong;
        benchmark::DoNotOptimize(f);
        i = (i * 7919 + 1) % BIDS;                   // jump around the file
    }
    if (wrong) g_state->SkipWithError("a lookup gave the wrong answer");
}

void run_lookups(benchmark::State& state, bool known)
{
    char tmpl[] = "/tmp/vmbench.XXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl);
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    std::filesystem::create_directory("trace");
    build_files();
    g_state = &state;
    g_known = known;
    vm::maintask_with(lookups, "bench", vm::TF_SESSION);
    state.counters["bids"] = BIDS;
    state.counters["chain"] = double(BIDS) / vm::BIDHASHSLOTS;
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}

void BM_BidLookupKnown(benchmark::State& state) { run_lookups(state, true); }
void BM_BidLookupUnknown(benchmark::State& state) { run_lookups(state, false); }
BENCHMARK(BM_BidLookupKnown);
BENCHMARK(BM_BidLookupUnknown);

} // namespace
