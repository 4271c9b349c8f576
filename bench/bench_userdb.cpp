// User database: loaduser by call over 100,000 users, with the one-record
// cache emptied before every load so each one reads the hash slot and walks
// the chain on disk.
#include "kernel/task.h"
#include "users/userdb.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int USERS = 100000;

// Treats i as a mixed-radix number with digits of base 26, 10, 26, 26 and 26, so the calls of all
// USERS indexes differ. For example i = 300 gives "DO1BAA": 300 % 26 = 14, 11 % 10 = 1, 300 / 260
// = 1.
std::string call_of(int i) {
    char c[8];
    std::snprintf(c, sizeof c, "D%c%d%c%c%c", 'A' + i % 26, i / 26 % 10, 'A' + i / 260 % 26,
                  'A' + i / 6760 % 26, 'A' + i / 175760 % 26);
    return c;
}

// Both files written in one go, chains linked as newuser would link them.
void build_files(const std::vector<std::string>& calls) {
    // One record more than there are users: record 0 holds DUMMY and users start at 1, which
    // leaves 0 free to mean an empty slot or the end of a chain.
    std::vector<std::uint8_t> data(std::size_t(USERS + 1) * vm::USER_RECSIZE);
    std::vector<std::uint32_t> slots(vm::USERHASH_SLOTS, 0);
    vm::user_t u{};
    vm::userdefaults("DUMMY", &u);
    vm::user_encode(u, data.data());
    for (int i = 0; i < USERS; ++i) {
        const std::uint32_t recno = std::uint32_t(i + 1);
        const std::uint16_t h = vm::callhash(calls[std::size_t(i)].c_str());
        u = vm::user_t{};
        vm::userdefaults(calls[std::size_t(i)].c_str(), &u);
        u.recno = recno;
        // Each user goes in at the head of its chain. If records 5 and 9 share a hash, the slot
        // ends as 9, record 9 points to 5 and record 5 to 0.
        u.next = slots[h];
        slots[h] = recno;
        vm::user_encode(u, data.data() + std::size_t(recno) * vm::USER_RECSIZE);
    }
    std::ofstream("users4.vmr", std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    std::string hash(std::size_t(vm::USERHASH_SIZE), '\0');
    for (int s = 0; s < vm::USERHASH_SLOTS; ++s)
        for (int b = 0; b < 4; ++b) hash[std::size_t(s * 4 + b)] = char(slots[std::size_t(s)] >> (8 * b));
    // Slots are stored lowest byte first whatever the host's byte order: record 258 becomes 02 01
    // 00 00.
    std::ofstream("userh2.vmr", std::ios::binary).write(hash.data(), std::streamsize(hash.size()));
}

benchmark::State* g_state;
std::vector<std::string>* g_calls;

void loader(char*) {
    vm::userinit();
    std::size_t i = 0, misses = 0;
    vm::user_t u{};
    for (auto _ : *g_state) {
        vm::clearusercache();
        const std::string& call = (*g_calls)[i];
        if (!vm::loaduser(call.c_str(), &u, 0)) ++misses;
        benchmark::DoNotOptimize(u.recno);
        // From 0 the index runs 1, 7920, 18481, so successive loads want records far apart.
        i = (i * 7919 + 1) % g_calls->size();   // jump around the file
    }
    if (misses) g_state->SkipWithError("a user was not found");
}

// The library may call this several times while it settles the iteration count. Each call builds
// its own directory and files, outside the timed loop.
void BM_LoadUserByCall(benchmark::State& state) {
    char tmpl[] = "/tmp/vmbench.XXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl);
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    std::filesystem::create_directory("trace");
    std::vector<std::string> calls;
    for (int i = 0; i < USERS; ++i) calls.push_back(call_of(i));
    // The files must be in the current directory before the task starts, since loader only opens
    // and reads them.
    build_files(calls);
    g_state = &state;
    g_calls = &calls;
    vm::maintask_with(loader, "bench", vm::TF_SESSION);
    state.counters["users"] = USERS;
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadUserByCall);

} // namespace
