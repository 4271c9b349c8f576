// bid_reorg.cpp — REORG I: the newest `maxbids` valid records of
// "bids2.vmr" are copied into "bids2.$$$" with a fresh hash "bidh2.$$$",
// and the pair replaces the old files, which stay as ".bak".
//
// The old pair is only replaced after the new one is written and flushed
// completely; a failure on the way leaves it in place. While the records are
// copied, additions and file changes of other tasks wait (they would be
// missing from the new files); while the files are exchanged every access
// waits. The header is copied last, so that counters taken meanwhile stay.
#include "store/bid.h"

#include "config/params.h"
#include "kernel/fileutil.h"
#include "kernel/memory.h"
#include "kernel/numcode.h"
#include "kernel/sema.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

namespace vm {

namespace {

constexpr unsigned IOBUF = 8192;
constexpr unsigned MAXERRTRACE = 20;
constexpr long PROGRESS = 10000;

struct reorg_run {
    FILE* old = nullptr;
    FILE* data = nullptr;
    FILE* hash = nullptr;
    std::uint8_t* slots = nullptr;   // the new hash, 262 144 bytes
    long written = 0;                // records in the new file, header included
    unsigned badbids = 0;
    unsigned badfiles = 0;
    ~reorg_run() { close(); }
    void close()
    {
        if (old) s_fclose(old);
        if (data) s_fclose(data);
        if (hash) s_fclose(hash);
        old = data = hash = nullptr;
    }
};

std::int32_t slot_get(const std::uint8_t* slots, std::uint16_t h)
{
    const std::uint8_t* p = slots + std::size_t(h) * 4;
    return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                        std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
}

void slot_set(std::uint8_t* slots, std::uint16_t h, std::int32_t recno)
{
    std::uint8_t* p = slots + std::size_t(h) * 4;
    const auto v = std::uint32_t(recno);
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

FILE* open_buffered(const char* path, const char* mode)
{
    FILE* f = s_fopen(path, mode);
    if (f) setvbuf(f, nullptr, _IOFBF, IOBUF);
    return f;
}

void bad_record(reorg_run& r, const std::uint8_t (&raw)[BIDRECSIZE], int bad)
{
    if (bad & 1) ++r.badbids;
    if (bad & 2) ++r.badfiles;
    if (r.badbids + r.badfiles > MAXERRTRACE) return;
    char bid[BIDLEN + 2] = {}, file[BIDFILELEN + 2] = {};
    std::memcpy(bid, raw, BIDLEN + 1);
    std::memcpy(file, raw + BIDLEN + 1, BIDFILELEN + 1);
    trace(0, "reorgbid", "er:%1.20s:%1.20s", bid, file);
}

void copy_record(reorg_run& r, const std::uint8_t (&raw)[BIDRECSIZE])
{
    bid_record rec{};
    bid_decode(raw, rec);
    const std::uint16_t h = strhash(rec.bid);
    rec.next = slot_get(r.slots, h);
    slot_set(r.slots, h, std::int32_t(r.written));
    std::uint8_t out[BIDRECSIZE];
    bid_encode(rec, out);
    std::fwrite(out, 1, sizeof out, r.data);
    ++r.written;
}

void progress(long i, long n, const std::uint8_t (&raw)[BIDRECSIZE])
{
    char bid[BIDLEN + 1] = {};
    std::memcpy(bid, raw, BIDLEN);
    char line[60];
    std::snprintf(line, sizeof line, "BID %lu/%lu:%s", (unsigned long)i, (unsigned long)n, bid);
    trace(0, "reorgbid", "%s", line);
    setinputline(line);
}

// Copies records first..n-1 of the old file, yielding between records.
void copy_records(reorg_run& r, long first, long n)
{
    std::fseek(r.old, first * BIDRECSIZE, SEEK_SET);
    std::uint8_t raw[BIDRECSIZE];
    for (long i = first; i < n; ++i) {
        if (std::fread(raw, 1, sizeof raw, r.old) != sizeof raw) break;
        if (const int bad = bid_check(raw)) bad_record(r, raw, bad);
        else copy_record(r, raw);
        if (i % PROGRESS == 0) progress(i, n, raw);
        wait_event(EV_SLICE);
    }
}

// Header (as it is now) and hash, then everything flushed to the disk.
int finish_files(reorg_run& r)
{
    std::uint8_t header[BIDRECSIZE] = {};
    std::fseek(r.old, 0, SEEK_SET);
    if (std::fread(header, 1, sizeof header, r.old) != sizeof header) std::memset(header, 0, sizeof header);
    std::uint8_t clean[BIDRECSIZE] = {};      // the counter is all a header holds
    set_bid_counter(clean, bid_counter(header));
    if (std::fseek(r.data, 0, SEEK_SET) != 0 || std::fwrite(clean, 1, sizeof clean, r.data) != sizeof clean)
        return -1;
    if (std::fwrite(r.slots, 1, BIDHASHSIZE, r.hash) != std::size_t(BIDHASHSIZE)) return -1;
    for (FILE* f : {r.data, r.hash})
        if (std::fflush(f) != 0 || std::ferror(f) || fsync(fileno(f)) != 0) return -1;
    return 0;
}

// Moves the file to ".bak" and the new one into its place; on failure the
// old file is back where it was.
int replace_one(const char* file, const char* tmp, const char* bak)
{
    s_erase(bak);
    if (s_rename(file, bak) < 0) return -1;
    if (s_rename(tmp, file) == 0) return 0;
    s_rename(bak, file);
    return -1;
}

int replace_files()
{
    if (replace_one("bids2.vmr", "bids2.$$$", "bids2.bak") < 0) {
        trace(2, "reorgbid", "rename %s", "bids2.vmr");
        return -1;
    }
    if (replace_one("bidh2.vmr", "bidh2.$$$", "bidh2.bak") < 0) {
        trace(2, "reorgbid", "rename %s", "bidh2.vmr");
        // the new records without their hash would be useless: old pair back
        if (s_rename("bids2.bak", "bids2.vmr") < 0) trace(2, "reorgbid", "rename %s", "bids2.bak");
        return -1;
    }
    return 0;
}

int open_new(reorg_run& r)
{
    r.data = open_buffered("bids2.$$$", "lw+b");
    r.hash = open_buffered("bidh2.$$$", "lw+b");
    if (!r.data || !r.hash) return -1;
    s_fsetopt(r.data, 1);        // gone if the task ends before the exchange
    s_fsetopt(r.hash, 1);
    std::uint8_t header[BIDRECSIZE] = {};
    if (std::fwrite(header, 1, sizeof header, r.data) != sizeof header) return -1;
    r.written = 1;
    return 0;
}

// 1 done, 0 failed (old files kept), -1 too little disk space.
int run_reorg(reorg_run& r)
{
    r.old = open_buffered("bids2.vmr", "lrb");
    if (!r.old) {
        trace(2, "reorgbid", "fopen %s", "bids2.vmr");
        return 0;
    }
    const long size = filesize("bids2.vmr");
    if (disklow(size)) {
        r.close();
        trace(2, "reorgbid", "disk full");
        return -1;
    }
    t_block slots(unsigned(BIDHASHSIZE), "bidh");
    r.slots = static_cast<std::uint8_t*>(slots.get());
    if (!r.slots || open_new(r) < 0) {
        trace(2, "reorgbid", "fopen %s", "bids2.$$$");
        return 0;
    }
    std::memset(r.slots, 0, std::size_t(BIDHASHSIZE));
    const long n = size / BIDRECSIZE;
    const long keep = long(par.maxbids);
    copy_records(r, n > keep ? n - keep : 1, n);
    trace(1, "reorgbid", "%lu bids, %u/%u errors", (unsigned long)(r.written - 1), r.badbids,
          r.badfiles);
    const int written = finish_files(r);
    bid_setreorg(tasknum(), 2);
    r.close();
    if (written < 0) {
        trace(2, "reorgbid", "fwrite %s", "bids2.$$$");
        return 0;
    }
    return replace_files() < 0 ? 0 : 1;
}

} // namespace

int reorgbid()
{
    setfuncname("reorgbid");
    if (!semalock("sendlock")) return 0;
    trace(1, "reorgbid", "bidlist");
    setinputline("BID-Reorg");
    s_erase("bids2.$$$");
    s_erase("bidh2.$$$");
    bid_setreorg(tasknum(), 1);
    int rc;
    {
        reorg_run r;
        rc = run_reorg(r);
    }
    bid_setreorg(-1, 0);
    if (rc < 0) return 0;      // "sendlock" stays until the task ends
    if (!rc) {
        s_erase("bids2.$$$");
        s_erase("bidh2.$$$");
    }
    semaunlock("sendlock");
    return rc;
}

} // namespace vm
