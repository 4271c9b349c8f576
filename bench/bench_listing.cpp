// Listings: DIR of a board with 10,000 messages (the index check over the
// mail files included), CHECK over a check list of 100,000 bulletins (the
// newest 20, and a search through all of them that finds nothing), and the
// rebuild of "check.vmr" from 100 board indexes of 1,000 bulletins each.
// Files are written in their exact formats; output goes nowhere.
#include "commands/listing.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/fname.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "platform/clock.h"
#include "store/board.h"
#include "store/checklist.h"
#include "store/index.h"
#include "users/userdb.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

// 200 days before the start of 2026. Names are taken one minute apart, so 100,000 records span
// about 69 days.
constexpr std::int32_t START = 1767225600 - 86400 * 200;
constexpr int DIRMESSAGES = 10000;
constexpr int CHECKRECORDS = 100000;
constexpr int BOARDS = 100;

// The task entry is a captureless function, so the benchmark state and the body reach the session
// task through these globals. inhome sets both before it starts the task.
benchmark::State* g_state;
std::function<void()> g_body;

// Fills the fields the benchmarks have in common and leaves name empty; the caller sets it from
// the message's time.
vm::index_t record(const char* board, int i)
{
    vm::index_t r{};
    std::strcpy(r.from, "DL1ABC");
    std::snprintf(r.board, sizeof r.board, "%s", board);
    std::strcpy(r.at, "WW");
    r.mark = '>';
    r.boardlife = 999;
    r.lines = 5;
    r.size = 300;
    r.type = 'B';
    std::memset(r.flags, '!', vm::INDEXFLAGS);
    std::snprintf(r.subject, sizeof r.subject, "Bulletin number %d", i);
    return r;
}

void append(std::ofstream& out, const vm::index_t& r)
{
    char rec[vm::INDEXRECORD];
    vm::index_encode(r, rec);
    out.write(rec, sizeof rec);
}

// A temporary home with the box started in a session task that runs g_body.
void inhome(benchmark::State& state, const std::function<void()>& prepare, std::function<void()> body)
{
    char tmpl[] = "/tmp/vmbench.XXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl);
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    std::filesystem::create_directories("trace");
    std::filesystem::create_directories("user");
    std::filesystem::create_directories("msg");
    // The working directory has already changed, so __FILE__ must be an absolute path for this
    // copy to find its source.
    std::filesystem::copy_file(std::filesystem::path(__FILE__).parent_path() / "../data/msg/messages.gb",
                               "msg/messages.gb");
    prepare();
    vm::platform::set_virtual_clock(true);
    vm::par.disable = 0;
    vm::par.tracelevel = 1;
    g_state = &state;
    g_body = std::move(body);
    // Returns once the session task has ended, so the clean-up below comes after the body. The
    // setup in here is not timed: timing starts with the body's own loop.
    vm::maintask_with([](char*) {
        vm::tcb* t = vm::curtcb();
        t->inkind = t->outkind = vm::IO_NONE;
        vm::session_t* s = vm::cursession();
        vm::userinit();
        std::strcpy(s->usercall, "DL1ABC");
        vm::loaduser("DL1ABC", &s->user, 1);
        vm::alloctree();
        vm::cleartree();
        vm::readtree(vm::par.infopath);
        g_body();
    }, "bench", vm::TF_SESSION);
    vm::platform::set_virtual_clock(false);
    // Leave the directory before deleting it; dir is absolute, so it still names the right place.
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}

void BM_DirOfBoardWith10000Messages(benchmark::State& state)
{
    inhome(state, [] {
        std::filesystem::create_directories("info/all");
        std::ofstream list("info/all/list.vmr", std::ios::binary);
        for (int i = 0; i < DIRMESSAGES; ++i) {
            vm::index_t r = record("ALL", i);
            std::snprintf(r.name, sizeof r.name, "%s", vm::newfname(START + 60 * i));
            append(list, r);
            // The index keeps the name as newfname gives it, while the mail file carries it in
            // lower case. Each record gets its file, for the index check to find.
            std::string lower = r.name;
            for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
            std::ofstream("info/all/" + lower) << "x";
        }
    }, [] {
        vm::session_t* s = vm::cursession();
        for (auto _ : *g_state) {
            // dirlist gets a writable buffer, so the argument and the options are set afresh in
            // each pass and none depends on what the last one left.
            char line[] = "ALL";
            s->optkind = vm::OPT_IDIR;
            s->nopaging = 1;
            vm::dirlist(line, 0);
        }
        g_state->SetItemsProcessed(g_state->iterations() * DIRMESSAGES);
    });
}
BENCHMARK(BM_DirOfBoardWith10000Messages)->Unit(benchmark::kMillisecond)->UseRealTime();

void checklist_files()
{
    std::ofstream list("check.vmr", std::ios::binary);
    std::ofstream nums("checknum.vmr", std::ios::binary);
    for (int i = 0; i < CHECKRECORDS; ++i) {
        char board[9];
        std::snprintf(board, sizeof board, "B%03d", i % BOARDS);
        vm::index_t r = record(board, i);
        std::snprintf(r.name, sizeof r.name, "%s", vm::newfname(START + 60 * i));
        append(list, r);
        // Record i is number i / 100 + 1 of its board: i = 250 gives board B050 and number 3. The
        // numbers lie in record order, four bytes each, low byte first, so 1000 is E8 03 00 00.
        const std::uint32_t n = std::uint32_t(i / BOARDS + 1);
        const char le[4] = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
        nums.write(le, 4);
    }
}

// A positive to gives the range 1 to that value; -1 marks the range as not given. The pattern is
// captured as a pointer, so it must outlive the run, as the literals passed here do.
void check(benchmark::State& state, const char* pattern, long to)
{
    inhome(state, checklist_files, [pattern, to] {
        vm::session_t* s = vm::cursession();
        for (auto _ : *g_state) {
            s->options = vm::letters_mask("ABDEJLMWXY");
            s->rangefrom = 1;
            s->rangeto = to;
            s->rangegiven = to > 0;
            s->nopaging = 1;
            vm::mbcheck(pattern, 0);
        }
    });
}

void BM_CheckNewest20Of100000(benchmark::State& state) { check(state, "", 20); }
BENCHMARK(BM_CheckNewest20Of100000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CheckSearchThrough100000(benchmark::State& state)
{
    // The word occurs in no text that record fills in, so no record matches.
    check(state, "NOWHERE", -1);
    state.SetItemsProcessed(state.iterations() * CHECKRECORDS);
}
BENCHMARK(BM_CheckSearchThrough100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RebuildCheckListOf100000(benchmark::State& state)
{
    inhome(state, [] {
        std::ofstream* lists[BOARDS];
        for (int b = 0; b < BOARDS; ++b) {
            char dir[32];
            std::snprintf(dir, sizeof dir, "info/b%03d", b);
            std::filesystem::create_directories(dir);
            lists[b] = new std::ofstream(std::string(dir) + "/list.vmr", std::ios::binary);
        }
        // Dealing the records out in turn gives each board 1,000 of them, 100 minutes apart and in
        // ascending time.
        for (int i = 0; i < CHECKRECORDS; ++i) {
            char board[9];
            std::snprintf(board, sizeof board, "B%03d", i % BOARDS);
            vm::index_t r = record(board, i);
            std::snprintf(r.name, sizeof r.name, "%s", vm::newfname(START + 60 * i));
            append(*lists[i % BOARDS], r);
        }
        // Deleting the streams flushes and closes them; makecheck must find complete lists.
        for (auto* l : lists) delete l;
    }, [] {
        for (auto _ : *g_state) vm::makecheck();
        // Looks at the file lengths after the last rebuild, not at the contents: checknum.vmr must
        // hold 100,000 * 4 = 400,000 bytes.
        if (std::filesystem::file_size("check.vmr") != std::uintmax_t(CHECKRECORDS) * vm::INDEXRECORD ||
            std::filesystem::file_size("checknum.vmr") != std::uintmax_t(CHECKRECORDS) * 4)
            g_state->SkipWithError("check list incomplete");
        g_state->SetItemsProcessed(g_state->iterations() * CHECKRECORDS);
    });
}
BENCHMARK(BM_RebuildCheckListOf100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
