// Board index: finding a mail file's record with seek_fname in a board of
// 50,000 messages (records written as the indexer writes them), for names
// that are there and names that are not, and the backward scan that serves
// as the fallback for comparison.
#include "kernel/fileutil.h"
#include "kernel/fname.h"
#include "store/index.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// The times cover 50,000 * 120 = 6,000,000 seconds, about 69 days, and the last one still fits a
// signed 32-bit integer.
constexpr int MESSAGES = 50000;
constexpr std::int32_t START = 1767225600 - 86400 * 30;   // into 2026 from late 2025
constexpr std::int32_t STEP = 120;                         // two minutes apart

struct board {
    std::filesystem::path path;
    std::vector<std::string> present;   // every record's name
    std::vector<std::string> absent;    // names between two records
    FILE* f = nullptr;

    board() {
        path = std::filesystem::temp_directory_path() / "vm_bench_index.vmr";
        FILE* out = std::fopen(path.c_str(), "wb");
        vm::index_t r{};
        std::strcpy(r.from, "DL1ABC");
        std::strcpy(r.board, "ALL");
        std::strcpy(r.at, "WW");
        r.boardlife = 30;
        r.type = 'B';
        std::memset(r.flags, '!', vm::INDEXFLAGS);
        // Times rise with i, so the records stand in the file in ascending order of time. Only
        // name and subject change between records.
        for (int i = 0; i < MESSAGES; ++i) {
            std::snprintf(r.name, sizeof r.name, "%s", vm::newfname(START + i * STEP));
            present.emplace_back(r.name);
            // Half a step is 60 seconds: for i = 0 the time lies between records 0 and 1, for the
            // last i it lies past the final record.
            absent.emplace_back(vm::newfname(START + i * STEP + STEP / 2));
            std::snprintf(r.subject, sizeof r.subject, "Message %d", i);
            char rec[vm::INDEXRECORD];
            vm::index_encode(r, rec);
            std::fwrite(rec, 1, sizeof rec, out);
        }
        // Closing flushes the buffered records; the read handle opened next must see all of them.
        std::fclose(out);
        f = std::fopen(path.c_str(), "rb");
        // Shuffled only after writing, so the file keeps its order while the lookups jump about in
        // it. The fixed seed repeats the same sequence in each run.
        std::mt19937 rng(7);
        std::shuffle(present.begin(), present.end(), rng);
        std::shuffle(absent.begin(), absent.end(), rng);
    }
    ~board() {
        std::fclose(f);
        std::filesystem::remove(path);
    }
};

// Built on the first call, ahead of the caller's timed loop, then shared by the seek benchmarks
// along with its one open FILE. The file is deleted at program exit.
board& the_board() {
    static board b;
    return b;
}

void BM_SeekFnameFound(benchmark::State& state) {
    board& b = the_board();
    std::size_t i = 0;
    int found = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vm::seek_fname(b.f, b.present[i].c_str(), found, 0));
        if (!found) state.SkipWithError("record not found");
        if (++i == b.present.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SeekFnameFound);

void BM_SeekFnameMissing(benchmark::State& state) {
    board& b = the_board();
    std::size_t i = 0;
    int found = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vm::seek_fname(b.f, b.absent[i].c_str(), found, 0));
        if (++i == b.absent.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SeekFnameMissing);

void BM_SeekFnameAllFound(benchmark::State& state) {
    board& b = the_board();
    std::size_t i = 0;
    int found = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vm::seek_fname_all(b.f, b.present[i].c_str(), found));
        if (++i == b.present.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
// A backward scan for a random name passes about 25,000 records on average. The count is fixed at
// 200, so i never wraps here.
BENCHMARK(BM_SeekFnameAllFound)->Iterations(200);

void BM_IndexDecode(benchmark::State& state) {
    vm::index_t r{};
    std::strcpy(r.name, "Q1MC0A3");
    std::strcpy(r.subject, "A subject of some length");
    char rec[vm::INDEXRECORD];
    // Encoded once before the loop, so that only decoding is timed.
    vm::index_encode(r, rec);
    for (auto _ : state) {
        vm::index_t out;
        vm::index_decode(rec, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_IndexDecode);

} // namespace
