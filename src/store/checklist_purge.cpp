// checklist_purge.cpp — after a purge the records it marked (byte 7 a blank)
// are dropped from "check.vmr"; the numbers are made anew afterwards, since
// every position behind a dropped record has moved.
#include "store/checklist.h"

#include "kernel/fileutil.h"
#include "kernel/mbstart.h"
#include "kernel/sema.h"
#include "kernel/task.h"
#include "kernel/trace.h"

namespace vm {

namespace {

constexpr long COPYRECS = 64;

// Copies the records not purged into "check.$$$" and puts it in place.
void drop_purged()
{
    FILE* in = s_fopen("check.vmr", "srb");
    if (!in) return;
    FILE* out = s_fopen("check.$$$", "swb");
    if (!out) {
        s_fclose(in);
        trace(2, "purgecheck", "fopen check.$$$");
        return;
    }
    s_fsetopt(out, 1);
    char block[COPYRECS * INDEXRECORD];
    std::size_t n = 0;
    while ((n = std::fread(block, INDEXRECORD, COPYRECS, in)) > 0) {
        for (std::size_t i = 0; i < n; ++i) {
            const char* rec = block + i * INDEXRECORD;
            if (rec[PURGEDPOS] != ' ') std::fwrite(rec, 1, INDEXRECORD, out);
        }
        wait_event(EV_YIELD);
    }
    const bool failed = std::ferror(in) || std::fflush(out) != 0 || std::ferror(out);
    s_fclose(in);
    s_fsetopt(out, failed ? 2 : 0);
    s_fclose(out);
    if (failed) trace(2, "purgecheck", "copy check.vmr");
    else if (s_rename("check.$$$", "check.vmr") < 0) trace(2, "purgecheck", "rename check.$$$");
}

} // namespace

void purgecheck()
{
    setfuncname("purgecheck");
    if (!semalock("sendlock")) return;
    if (disklow(filesize("check.vmr"))) trace(2, "purgecheck", "disk full");
    else drop_purged();
    semaunlock("sendlock");
    // The nightly purge still holds "purgereorg", so this rebuilds only after
    // the PURGE command.
    if (mbstart_hooks.reorg) {
        char letter[] = "C";
        mbstart_hooks.reorg(letter);
    } else if (!semalocked("purgereorg")) {
        makecheck();
    }
    create_check_numbers("mbpurge");
}

} // namespace vm
