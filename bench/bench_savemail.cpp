// Storing messages: 10,000 bulletins of five lines sent to one board, each
// through the whole path (send line, decision, BID check, mail file, header
// rewrite, index append, BID entry, flags). The clock is the kernel's virtual
// one, so the wait for the next 4-second name period costs no real time.
#include "commands/session.h"
#include "config/params.h"
#include "kernel/sema.h"
#include "kernel/task.h"
#include "platform/clock.h"
#include "store/bid.h"
#include "store/board.h"
#include "store/mailfile.h"
#include "store/store_hooks.h"
#include "users/userdb.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

constexpr int MESSAGES = 10000;

benchmark::State* g_state;
// Sum of what mbsend returned. The benchmark function zeroes it before the run and compares it
// afterwards, so a send that does not return 1 shows up as an error.
int g_stored;

// Takes the place of the interactive text input: it writes the text, closes the file and sets the
// session's size fields itself. The body line is 62 bytes with its LF, so msgsize becomes 5 * 62 =
// 310.
int fivelines(FILE* f)
{
    vm::session_t* s = vm::cursession();
    const char* body = "A line of text of a typical bulletin, about sixty characters.\n";
    for (int i = 0; i < 5; ++i) vm::puttext(f, body);
    s->pcfield = 5;
    s->msgsize = std::int32_t(5 * std::strlen(body));
    vm::s_fclose(f);
    return 0;
}

void sender(char*)
{
    vm::tcb* t = vm::curtcb();
    t->inkind = t->outkind = vm::IO_NONE;
    // All of this setup stays ahead of the state loop, because timing starts when that loop
    // begins.
    vm::userinit();
    vm::bidinit(1);
    vm::readtree(vm::par.infopath);
    vm::mkboard("/", "ALL", 1);
    vm::session_t* s = vm::cursession();
    std::strcpy(s->usercall, "DL1ABC");
    std::strcpy(s->uplink, "Import");
    vm::store_hooks.writetext = fivelines;
    for (auto _ : *g_state) {
        for (int i = 0; i < MESSAGES; ++i) {
            char line[80];
            // The counter makes each BID in a pass different: i = 42 gives "$B0000042BX". The
            // longest line is well inside the 80 bytes.
            std::snprintf(line, sizeof line, "ALL @ WW $B%07dBX Bulletin number %d", i, i);
            s->msgtype = 'B';
            g_stored += vm::mbsend(line, 0);
        }
    }
}

void BM_StoreMessages(benchmark::State& state)
{
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vmbench.XXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl);
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    std::filesystem::create_directories("trace");
    std::filesystem::create_directories("info");
    std::filesystem::create_directories("msg");
    std::filesystem::copy_file(std::filesystem::path(__FILE__).parent_path() / "../data/msg/messages.gb",
                               "msg/messages.gb");
    // Switched on before the kernel task starts and off again once it has ended.
    vm::platform::set_virtual_clock(true);
    vm::par.disable = 0;
    vm::par.tracelevel = 1;
    g_state = &state;
    g_stored = 0;
    vm::maintask_with(sender, "bench", vm::TF_SESSION);
    vm::platform::set_virtual_clock(false);
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
    if (g_stored != MESSAGES * int(state.iterations())) state.SkipWithError("a message was not stored");
    state.counters["messages/s"] =
        benchmark::Counter(double(g_stored), benchmark::Counter::kIsRate);
}

// One iteration only: a second pass would send the same BIDs again into the same directory. With
// UseRealTime the rate counter divides by wall time, not CPU time.
BENCHMARK(BM_StoreMessages)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
