// cpuload.cpp — the load rings and the STATUS CPU table.
#include "kernel/cpuload.h"

#include "kernel/hooks.h"
#include "kernel/watchdog.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

namespace vm {

namespace {

// Turns a stream of activity characters into percentages over a short history. cpuload_count()
// gathers ticks in count and total and, when a sample is full, moves the counts into the ring slot
// at index. Readers go through cpuload_sample(), which converts an age into a slot; cpuload()
// averages the samples and status_cpu() prints them.
struct load_state {
    std::atomic<std::uint8_t> ring[3][LOADSAMPLES] = {};   // running, screen, idle
    std::atomic<int> index{0};                             // next slot to fill
    std::atomic<int> count[3] = {};                        // of the sample being built
    std::atomic<int> total{0};
};

load_state L;

int kind_of(char activity) {
    switch (activity) {
    case 'N': case 'R': return 0;
    case 'M': case 'U': return 1;
    case 'D': case 'I': return 2;
    default: return -1;
    }
}

void out(const char* text) {
    if (hooks.output) hooks.output(text);
    else fputs(text, stdout);
}

} // namespace

void cpuload_count(char activity) {
    const int k = kind_of(activity);
    if (k >= 0) L.count[k].fetch_add(1, std::memory_order_relaxed);
    // An unknown character still counts towards the total, so the three shares of a sample may add
    // up to less than 100.
    if (L.total.fetch_add(1, std::memory_order_relaxed) + 1 < LOADTICKS) return;
    const int i = L.index.load(std::memory_order_relaxed);
    for (int r = 0; r < 3; ++r)
        L.ring[r][i].store(std::uint8_t(L.count[r].exchange(0, std::memory_order_relaxed)),
                           std::memory_order_relaxed);
    L.total.store(0, std::memory_order_relaxed);
    // Stored last, with release order, so a reader that acquires the new index also finds the
    // sample written before it.
    L.index.store((i + 1) % LOADSAMPLES, std::memory_order_release);
}

loadsample_t cpuload_sample(int age) {
    const int newest = L.index.load(std::memory_order_acquire) + LOADSAMPLES - 1;
    // With index 3, newest is 10: age 0 gives 18 % 8 = 2, the slot filled last, and age 7 gives 11
    // % 8 = 3, the oldest.
    const int i = (newest - age % LOADSAMPLES + LOADSAMPLES) % LOADSAMPLES;
    return {L.ring[0][i].load(std::memory_order_relaxed), L.ring[1][i].load(std::memory_order_relaxed),
            L.ring[2][i].load(std::memory_order_relaxed)};
}

int cpuload() {
    int sum = 0;
    for (int age = 0; age < LOADSAMPLES; ++age) {
        const loadsample_t s = cpuload_sample(age);
        sum += s.running + s.screen;
    }
    // Slots not yet filled count as zero, so a single sample of 80 after a reset reads as 10.
    return sum / LOADSAMPLES;
}

void cpuload_reset() {
    for (auto& row : L.ring)
        for (auto& v : row) v.store(0);
    for (auto& c : L.count) c.store(0);
    L.total.store(0);
    L.index.store(0);
}

void status_cpu() {
    if (hooks.msg) {
        const char* title = hooks.msg(359);
        if (title) out(title);
    }
    out("Sample:  now -5s -10s ...\n");
    static const char* const rows[3] = {"Running:", "Screen: ", "Idle:   "};
    for (int r = 0; r < 3; ++r) {
        char line[80];
        int n = snprintf(line, sizeof line, "%s ", rows[r]);
        for (int age = 0; age < LOADSAMPLES; ++age) {
            const loadsample_t s = cpuload_sample(age);
            const int v = r == 0 ? s.running : r == 1 ? s.screen : s.idle;
            n += snprintf(line + n, sizeof line - unsigned(n), "%3d ", v);
        }
        snprintf(line + n, sizeof line - unsigned(n), "%%\n");
        out(line);
    }
    char line[120];
    snprintf(line, sizeof line, "Max. tics: %u at \"%s\"\n", wd_maxtics(), wd_maxline());
    out(line);
}

} // namespace vm
