// bid_lookup.cpp — finding a BID along its hash chain, adding one at the
// head of its chain, and asking for a reorganisation when a chain is damaged
// or the file has grown too long.
#include "store/bid.h"

#include "config/params.h"
#include "kernel/mbstart.h"
#include "kernel/numcode.h"
#include "kernel/sema.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cstring>

namespace vm {

bid_hooks_t bid_hooks;

namespace {

int g_reorgtask = -1;          // task started for REORG I, until it ends
int g_reorgtid = -1;           // task running reorgbid
int g_reorgphase = 0;          // 1 copying, 2 exchanging the files

bool purge_or_reorg()
{
    return semalocked("purgereorg");
}

bool reorg_running()
{
    if (g_reorgphase == 0 || g_reorgtid < 0 || g_reorgtid == tasknum() || !curtcb()) return false;
    for (const lock_entry& l : locks)
        if (l.owner == g_reorgtid && std::strcmp(l.name, "sendlock") == 0) return true;
    return false;     // its task has ended
}

bool task_alive(int tid)
{
    return tid > 0 && tcbof(tid) != nullptr;     // 0: none was started
}

// The reorganisation job with letter I, once until that task has ended.
// Starting a task yields.
void start_reorg_i()
{
    if (!mbstart_hooks.reorg || task_alive(g_reorgtask)) return;
    g_reorgtask = newprocess(TF_SESSION | TF_CRON, 0, mbstart_hooks.reorg, "I");
}

} // namespace

void bid_setreorg(int tid, int phase)
{
    g_reorgtid = tid;
    g_reorgphase = phase;
}

void bid_waitreorg(int change)
{
    while (reorg_running() && (change || g_reorgphase == 2)) wdelay(1000);
}

void bid_reorgrequest()
{
    if (purge_or_reorg()) {
        if (bid_hooks.reorgrequest) bid_hooks.reorgrequest();
        return;
    }
    start_reorg_i();
}

const char* bidnewfilename(const char* bid, const char* file)
{
    static char found[BIDFILELEN + 1];
    setfuncname("bidnewfilename");
    char key[BIDLEN + 1];
    bid_copyupper(key, bid, BIDLEN);
    if (!key[0]) return nullptr;
    char newfile[BIDFILELEN + 1] = {};
    if (file && bid_copyupper(newfile, file, BIDFILELEN))
        trace(2, "bidnewfilename", "file %s", file);
    bid_waitreorg(file != nullptr);

    bid_files f;
    if (bid_open(f, 0) < 0) return nullptr;
    std::int32_t recno = 0;
    if (bid_readslot(f.hash, strhash(key), recno) < 0) {
        trace(2, "bidnewfilename", "hash %s", key);
        return nullptr;
    }
    std::uint8_t raw[BIDRECSIZE];
    bid_record r{};
    for (int step = 0; recno; ++step) {
        if (step >= BIDCHAIN) {
            bid_close(f);
            trace(2, "bidnewfilename", "loop");
            bid_reorgrequest();
            found[0] = 0;
            return found;
        }
        if (bid_readrec(f.data, recno, raw) < 0) {
            bid_close(f);
            bid_reorgrequest();
            trace(3, "bidnewfilename", "fread %s", key);
            found[0] = 0;
            return found;        // outside a task the level-3 trace returns
        }
        bid_decode(raw, r);
        if (std::strcmp(r.bid, key) == 0) break;
        recno = r.next;
    }
    if (!recno) return nullptr;
    if (file) {
        std::strcpy(r.file, newfile);
        bid_encode(r, raw);
        if (bid_writerec(f.data, recno, raw) < 0) trace(2, "bidnewfilename", "fwrite $%s", key);
    }
    std::strcpy(found, r.file);
    return found;
}

int bidrein(const char* bid, const char* file)
{
    setfuncname("bidrein");
    bid_record r{};
    if (bid_copyupper(r.bid, bid, BIDLEN)) trace(2, "bidrein", "BID %s too long", bid);
    if (!r.bid[0]) return 0;
    if (bid_copyupper(r.file, file, BIDFILELEN)) trace(2, "bidrein", "filename %s too long", file);
    bid_waitreorg(1);

    bid_files f;
    if (bid_open(f, 0) < 0) return 0;
    long n = bid_records(f.data);
    if (n < 1) {
        // a record file without its header: the first record would be 0
        const std::uint8_t header[BIDRECSIZE] = {};
        if (n < 0 || bid_writerec(f.data, 0, header) < 0) {
            trace(2, "bidrein", "fwrite $%s", r.bid);
            return 0;
        }
        n = 1;
    }
    const std::uint16_t h = strhash(r.bid);
    if (bid_readslot(f.hash, h, r.next) < 0) {
        trace(2, "bidrein", "hash %s", r.bid);
        r.next = 0;
    }
    std::uint8_t raw[BIDRECSIZE];
    bid_encode(r, raw);
    // The record first: a hash entry must never point past the end.
    if (bid_writerec(f.data, n, raw) < 0 || bid_writeslot(f.hash, h, std::int32_t(n)) < 0) {
        trace(2, "bidrein", "fwrite $%s", r.bid);
        return 0;
    }
    bid_close(f);
    if (std::uint32_t(n + 1) > par.maxbids + BIDREORGSLACK) {
        if (!purge_or_reorg()) start_reorg_i();
        trace(1, "bidrein", "maxbids");
    }
    return 1;
}

} // namespace vm
