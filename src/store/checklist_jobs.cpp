// checklist_jobs.cpp — a new bulletin joins the check list, and the check
// list's reorganisation jobs are started when it has to be mended.
#include "store/checklist.h"

#include "commands/session.h"
#include "kernel/fileutil.h"
#include "kernel/mbstart.h"
#include "kernel/sema.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cctype>
#include <cstring>

namespace vm {

checklist_hooks_t checklist_hooks;

namespace {

constexpr unsigned CHECKBUSY_MS = 519;
constexpr unsigned JOBWAIT_MS = 1000;

int g_jobtask = -1;           // task started by checklist_reorg, until it ends

// Appends to a check-list file, retrying while another task holds it.
FILE* open_append(const char* path)
{
    for (;;) {
        FILE* f = s_fopen(path, "sab");
        if (f) return f;
        const session_t* s = cursession();
        if (!s || !s->filebusy || wdelay(CHECKBUSY_MS)) return nullptr;
    }
}

// The check list's own job, for a box without the reorganisation job: the
// rebuild or the renumbering, excluded from purge and other reorganisations.
void own_job(char* param)
{
    setfuncname("checklist_reorg");
    session_t* s = cursession();
    if (s) s->job = J_REORG;
    // Started from inside a purge or renumbering, it waits for that to end.
    while (!semalock("purgereorg"))
        if (wdelay(JOBWAIT_MS)) return;
    while (semalocked("sendlock"))
        if (wdelay(JOBWAIT_MS)) break;
    const char letter = char(std::toupper(static_cast<unsigned char>(param ? param[0] : 0)));
    if (letter == 'C') makecheck();
    else if (letter == 'N') create_check_numbers("reorg");
    semaunlock("purgereorg");
}

} // namespace

void checklist_add(const char* record, long number)
{
    setfuncname("checklist_add");
    if (!record) return;
    FILE* f = open_append("check.vmr");
    if (!f) {
        trace(2, "add_dirlist", "check open");
        return;
    }
    std::fwrite(record, 1, INDEXRECORD, f);
    s_fclose(f);
    f = open_append("checknum.vmr");
    if (!f) {
        trace(2, "add_dirlist", "checknum open");
        return;
    }
    const auto n = std::uint32_t(number);
    const unsigned char le[4] = {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16),
                                 std::uint8_t(n >> 24)};
    std::fwrite(le, 1, sizeof le, f);
    s_fclose(f);
}

void checklist_reorg(const char* letter)
{
    if (g_jobtask > 0 && tcbof(g_jobtask)) return;
    task_fn job = mbstart_hooks.reorg ? mbstart_hooks.reorg : own_job;
    g_jobtask = newprocess(TF_SESSION | TF_CRON, 0, job, letter);
}

} // namespace vm
