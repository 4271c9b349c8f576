// checklist_numbers.cpp — REORG N: "checknum.vmr" made anew from
// "check.vmr". Walking from the newest record back, the newest record of a
// board gets the board's highest message number and each older one the next
// lower, which is right as long as the check list holds exactly the bulletins
// of the board indexes in the same order. A board that runs out of numbers
// shows that it is not, and asks for a full rebuild.
#include "store/checklist.h"

#include "commands/session.h"
#include "kernel/fileutil.h"
#include "kernel/memory.h"
#include "kernel/numcode.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "store/board.h"

#include <cstring>

namespace vm {

namespace {

constexpr int HASHSLOTS = 256;
constexpr int EXTRAENTRIES = 50;
constexpr int BOARDPOS = 15;

struct boardcount_t {
    char name[BOARDPARTLEN + 1];
    std::int32_t left;           // numbers still to give; -1 without an index
    std::uint16_t next;          // next entry of the hash chain (1-based), 0 ends
};

// The boards met in the check list, found by a 256-slot hash of the name.
struct boardtable {
    boardcount_t* entries = nullptr;
    std::uint16_t* slots = nullptr;
    int used = 0;
    int max = 0;
    bool requested = false;
    boardtable()
    {
        max = boardcount + EXTRAENTRIES;
        entries = static_cast<boardcount_t*>(t_malloc(unsigned(max) * sizeof(boardcount_t), "c_bo"));
        slots = static_cast<std::uint16_t*>(t_malloc(HASHSLOTS * sizeof(std::uint16_t), "c_ha"));
        if (slots) std::memset(slots, 0, HASHSLOTS * sizeof(std::uint16_t));
    }
    boardtable(const boardtable&) = delete;
    boardtable& operator=(const boardtable&) = delete;
    ~boardtable()
    {
        if (entries) t_free(entries);
        if (slots) t_free(slots);
    }
    bool ok() const { return entries && slots; }
};

// Message count of a board by its short name; -1 when it has no index.
std::int32_t index_records(const char* shortname)
{
    const board_t* b = boardentry(leafboard(shortname));
    if (!b) return -1;
    char dir[80];
    if (boardpath_of(b->name, dir, sizeof dir) < 0) return -1;
    char path[96];
    xsnprintf(path, sizeof path, "%s/list.vmr", dir);
    if (!filetime(path)) return -1;
    return std::int32_t(filesize(path) / INDEXRECORD);
}

boardcount_t* entry_of(boardtable& t, const char* name, const char* op)
{
    const int h = strhash(name) & (HASHSLOTS - 1);
    for (std::uint16_t e = t.slots[h]; e; e = t.entries[e - 1].next)
        if (!std::strcmp(t.entries[e - 1].name, name)) return &t.entries[e - 1];
    if (t.used >= t.max) {
        trace(2, op, "num dirs %d %s", t.used, name);
        return nullptr;
    }
    boardcount_t& n = t.entries[t.used++];
    std::snprintf(n.name, sizeof n.name, "%s", name);
    n.left = index_records(name);
    n.next = t.slots[h];
    t.slots[h] = std::uint16_t(t.used);
    return &n;
}

std::int32_t number_of(boardtable& t, const char* rec, const char* op)
{
    char name[BOARDPARTLEN + 1];
    std::memcpy(name, rec + BOARDPOS, BOARDPARTLEN);
    name[BOARDPARTLEN] = 0;
    rtrim(name);
    boardcount_t* e = entry_of(t, name, op);
    if (!e) return 0;
    if (e->left <= 0) {
        trace(2, op, "%s", name);
        if (!t.requested) {
            t.requested = true;
            if (checklist_hooks.reorgrequest) checklist_hooks.reorgrequest();
            checklist_reorg("C");
        }
        return 0;
    }
    return e->left--;
}

// Writes the numbers of every record, newest first, block by block; false
// when the list could not be read.
bool number_records(FILE* list, FILE* out, const char* op)
{
    boardtable t;
    if (!t.ok()) return false;
    std::fseek(list, 0, SEEK_END);
    long below = std::ftell(list) / INDEXRECORD;
    char block[CHECKBLOCK * INDEXRECORD];
    while (below > 0) {
        const long n = below < CHECKBLOCK ? below : CHECKBLOCK;
        const long first = below - n;
        if (std::fseek(list, first * INDEXRECORD, SEEK_SET) != 0 ||
            std::fread(block, INDEXRECORD, std::size_t(n), list) != std::size_t(n)) {
            trace(2, op, "read check.vmr at %ld", first);
            return false;
        }
        unsigned char le[CHECKBLOCK * 4] = {};
        for (long i = n - 1; i >= 0; --i) {
            const char* rec = block + i * INDEXRECORD;
            if (rec[PURGEDPOS] == ' ') continue;
            const auto v = std::uint32_t(number_of(t, rec, op));
            unsigned char* p = le + 4 * i;
            p[0] = std::uint8_t(v);
            p[1] = std::uint8_t(v >> 8);
            p[2] = std::uint8_t(v >> 16);
            p[3] = std::uint8_t(v >> 24);
        }
        std::fseek(out, first * 4, SEEK_SET);
        std::fwrite(le, 4, std::size_t(n), out);
        below = first;
        wait_event(EV_YIELD);
    }
    return true;
}

// Another task's purge or reorganisation (the lock's holder is not us).
bool purge_elsewhere()
{
    const int me = tasknum() < 0 ? 0 : tasknum();
    for (const lock_entry& l : locks)
        if (l.owner >= 0 && l.owner != me && !std::strcmp(l.name, "purgereorg")) return true;
    return false;
}

} // namespace

void create_check_numbers(const char* name)
{
    setfuncname("create_check_numbers");
    const char* op = name && name[0] ? name : "create_check_numbers";
    if (s_status("checknum.$$$")) return;
    if (!semalock("sendlock")) return;
    FILE* out = s_fopen("checknum.$$$", "lwb");
    if (!out) {
        trace(2, op, "fopen checknum.$$$");
        semaunlock("sendlock");
        return;
    }
    s_fsetopt(out, 1);                  // a task ended half-way leaves no "checknum.$$$"
    session_t* s = cursession();
    const std::uint8_t sysop = s ? s->sysop : 0;
    if (s) s->sysop = 1;
    trace(1, op, "create check numbers");
    setinputline("checknum");
    FILE* list = s_fopen("check.vmr", "lrb");
    if (!list && !purge_elsewhere() && makecheck_locked() > 0) list = s_fopen("check.vmr", "lrb");
    bool failed = false;
    if (list) {
        failed = !number_records(list, out, op);
        s_fclose(list);
    }
    failed = std::fflush(out) != 0 || std::ferror(out) || failed;
    s_fsetopt(out, failed ? 2 : 0);
    s_fclose(out);
    if (failed) trace(2, op, "write checknum.$$$");
    else if (s_rename("checknum.$$$", "checknum.vmr") < 0) trace(2, op, "rename checknum.$$$");
    semaunlock("sendlock");
    if (s) s->sysop = sysop;
}

} // namespace vm
