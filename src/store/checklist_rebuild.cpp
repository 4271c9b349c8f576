// checklist_rebuild.cpp — REORG C: "check.vmr" made anew from the board
// indexes. Every index is already sorted by mail file name, so the list is a
// merge: round 0 merges the boards pairwise into run files "c0_k.$$$", each
// later round merges the runs of the one before pairwise, until one file is
// left, which replaces "check.vmr" in one rename.
#include "store/checklist.h"

#include "commands/listing.h"
#include "commands/session.h"
#include "kernel/fileutil.h"
#include "kernel/fname.h"
#include "kernel/memory.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "store/board.h"

#include <cerrno>
#include <cstring>

namespace vm {

namespace {

constexpr unsigned MERGEBLOCK = 8192;
constexpr long BLOCKRECS = MERGEBLOCK / INDEXRECORD;
constexpr int RUNNAME = 24;

// Sorted records of one input, read 8 KB at a time.
struct runreader {
    FILE* f = nullptr;
    char* buf = nullptr;
    long have = 0;
    long at = 0;
    runreader(FILE* file, const char* tag) : f(file)
    {
        if (f) {
            buf = static_cast<char*>(t_malloc(MERGEBLOCK, tag));
            std::fseek(f, 0, SEEK_SET);
        }
    }
    runreader(const runreader&) = delete;
    runreader& operator=(const runreader&) = delete;
    ~runreader()
    {
        if (buf) t_free(buf);
    }
    const char* current()
    {
        if (!f || !buf) return nullptr;
        if (at == have) {
            wait_event(EV_YIELD);
            have = long(std::fread(buf, INDEXRECORD, BLOCKRECS, f));
            at = 0;
            if (have == 0) return nullptr;
        }
        return buf + at * INDEXRECORD;
    }
    void next() { ++at; }
};

void runname(int round, int k, char (&out)[RUNNAME])
{
    xsnprintf(out, sizeof out, "c%d_%d.$$$", round, k);
}

// Next board of the table from index `i` on that has an index, opened.
FILE* next_index(int& i)
{
    for (; i < boardcount; ++i) {
        char name[BOARDNAMELEN + 1];
        std::snprintf(name, sizeof name, "%s", boards[i].name);
        FILE* f = preparedir(name, 0);
        if (!f) continue;
        setinputline(name);
        trace(0, "makecheck", "%s", name);
        ++i;
        return f;
    }
    return nullptr;
}

// Round 0: the number of run files written; failed_r when writing failed.
int merge_boards(bool& failed_r)
{
    int k = 0;
    int i = 0;
    for (;;) {
        FILE* a = next_index(i);
        if (!a) return k;
        FILE* b = next_index(i);
        char out[RUNNAME];
        runname(0, k, out);
        const int ok = checkmerge(a, b, out);
        s_fclose(a);
        if (b) s_fclose(b);
        if (!ok) {
            failed_r = true;
            return k;
        }
        ++k;
    }
}

// Merges the runs of `round` pairwise; the number of runs of the next
// round, -1 when writing failed.
int merge_round(int round, int runs)
{
    int k = 0;
    for (int j = 0; j < runs; j += 2, ++k) {
        char in1[RUNNAME], in2[RUNNAME], out[RUNNAME];
        runname(round, j, in1);
        runname(round, j + 1, in2);
        runname(round + 1, k, out);
        FILE* a = s_fopen(in1, "lrb");
        FILE* b = j + 1 < runs ? s_fopen(in2, "lrb") : nullptr;
        const int ok = a ? checkmerge(a, b, out) : 0;
        if (a) s_fclose(a);
        if (b) s_fclose(b);
        s_erase(in1);
        if (j + 1 < runs) s_erase(in2);
        if (!ok) return -1;
        wait_event(EV_YIELD);
    }
    return k;
}

void remove_runs(int round, int runs)
{
    for (int k = 0; k < runs; ++k) {
        char name[RUNNAME];
        runname(round, k, name);
        s_erase(name);
    }
}

int empty_list()
{
    FILE* f = s_fopen("check.vmr", "swb");
    if (!f) {
        trace(2, "makecheck", "fopen %s errno=%d %s", "check.vmr", errno, std::strerror(errno));
        return 0;
    }
    s_fclose(f);
    return 1;
}

} // namespace

int checkmerge(FILE* a, FILE* b, const char* outpath)
{
    FILE* out = s_fopen(outpath, "swb");
    if (!out) {
        trace(2, "makecheck", "fopen %s errno=%d %s", outpath, errno, std::strerror(errno));
        return 0;
    }
    s_fsetopt(out, 1);               // a task ended half-way leaves no run file
    std::setvbuf(out, nullptr, _IOFBF, MERGEBLOCK);
    runreader ra(a, "ch_l"), rb(b, "ch_c");
    for (;;) {
        const char* x = ra.current();
        const char* y = rb.current();
        if (!x && !y) break;
        // On equal names the first file's record comes first.
        const bool takex = x && (!y || fname_compare(x, y) <= 0);
        std::fwrite(takex ? x : y, 1, INDEXRECORD, out);
        if (takex) ra.next();
        else rb.next();
    }
    const bool failed = std::fflush(out) != 0 || std::ferror(out);
    if (failed) trace(2, "makecheck", "write %s errno=%d %s", outpath, errno, std::strerror(errno));
    s_fsetopt(out, failed ? 2 : 0);
    s_fclose(out);
    return failed ? 0 : 1;
}

int makecheck_locked()
{
    if (disklow(3 * filesize("check.vmr"))) {
        trace(2, "makecheck", "disk full");
        return -1;
    }
    session_t* s = cursession();
    const std::uint8_t sysop = s ? s->sysop : 0;
    if (s) s->sysop = 1;              // one-letter boards are part of the list too
    bool failed = false;
    int runs = merge_boards(failed);
    int round = 0;
    while (!failed && runs > 0 && (round == 0 || runs > 1)) {
        const int next = merge_round(round, runs);
        if (next < 0) {
            failed = true;
            break;
        }
        runs = next;
        ++round;
    }
    if (s) s->sysop = sysop;
    if (failed) {
        // what is left of the round that failed and of the one it was writing
        remove_runs(round, runs);
        remove_runs(round + 1, runs);
        return 0;
    }
    if (runs == 0) return empty_list();
    char last[RUNNAME];
    runname(round, 0, last);
    if (s_rename(last, "check.vmr") < 0) {
        trace(2, "makecheck", "rename %s", last);
        s_erase(last);
        return 0;
    }
    return 1;
}

void makecheck()
{
    setfuncname("makecheck");
    if (!semalock("sendlock")) return;
    trace(1, "makecheck", "create check list");
    const int done = makecheck_locked();
    // With the disk full "sendlock" stays held until the task ends, so the
    // rest of the same reorganisation (renumbering, REORG I) does nothing.
    if (done < 0) return;
    semaunlock("sendlock");
    if (done) create_check_numbers("reorg");
}

} // namespace vm
