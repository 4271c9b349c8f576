// bid_list.cpp — the BIDLIST command: find a BID and its message (F), the
// BIDs the sessions are receiving (I), the hash chain of a BID (H), add a BID
// by hand (S, sysops), or list the records (K only linked ones, C without the
// links).
//
// Output yields, so nothing is printed while a file is open or while another
// task's session is being looked at: chains and sessions are copied first, and
// the listing lets go of its reader's handle for every line it prints.
#include "store/bid.h"

#include "commands/cmdoptions.h"
#include "commands/dispatch.h"
#include "commands/output.h"
#include "commands/session.h"
#include "kernel/numcode.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/task.h"

#include <cstdio>
#include <cstring>

namespace vm {

namespace {

constexpr int TEXTLEN = 20;

// The full mail file path of a reference "BOARD/FILE": the board is
// selected like any other, its directory and the lower-case file name make
// the path. Empty when the board is unknown.
void mailpath(const char* ref, char* out, unsigned size)
{
    out[0] = 0;
    const char* slash = std::strrchr(ref, '/');
    session_t* s = cursession();
    if (!slash || !s || !cmdhooks.selectboard) return;
    char board[9] = {};
    const char* start = ref;
    for (const char* p = ref; p < slash; ++p)
        if (*p == '/') start = p + 1;
    std::snprintf(board, sizeof board, "%.*s", int(slash - start), start);
    if (!cmdhooks.selectboard(board, s->sysop) || !s->boardpath[0]) return;
    std::snprintf(out, size, "%s/%s", s->boardpath, slash + 1);
    strlwr_ascii(out);
}

void find(const char* text)
{
    const char* found = bidnewfilename(text);
    if (!found) {
        putm(63);
        return;
    }
    char ref[BIDFILELEN + 1];
    std::strcpy(ref, found);
    char path[120];
    mailpath(ref, path, sizeof path);
    putf("%s -> %s -> %s\n", text, ref, path);
    const session_t* s = cursession();
    if (path[0] && bid_hooks.mailheader && bid_hooks.mailheader(path))
        putf("Found: %c %-6s > %-8s @ %.22s\n", s->msgtype, s->from, s->to, s->at);
}

struct rxcopy {
    char call[7];
    char bids[BIDRXSLOTS][BIDLEN + 1];
    char type;
    char from[7], to[9], at[23];
};

// The session of a task as it is now; 0 when the task has none.
int take_session(int tid, rxcopy& c_r)
{
    const tcb* t = tcbof(tid);
    const session_t* s = t ? t->session : nullptr;
    if (!s) return 0;
    std::snprintf(c_r.call, sizeof c_r.call, "%.6s", s->usercall);
    for (int k = 0; k < BIDRXSLOTS; ++k)
        std::snprintf(c_r.bids[k], sizeof c_r.bids[k], "%.12s", s->rxbids[k]);
    c_r.type = s->msgtype ? s->msgtype : ' ';
    std::snprintf(c_r.from, sizeof c_r.from, "%.6s", s->from);
    std::snprintf(c_r.to, sizeof c_r.to, "%.8s", s->to);
    std::snprintf(c_r.at, sizeof c_r.at, "%.22s", s->at);
    return 1;
}

void receiving(const char* text)
{
    putm(273);
    for (int tid = 0; tid < MAXTASKS; ++tid) {
        rxcopy c{};
        if (!take_session(tid, c)) continue;
        int shown = 0;
        for (const auto& bid : c.bids) {
            if (!bid[0] || !std::strstr(bid, text)) continue;
            if (shown++) {
                putf("\n        $%-12s", bid);
                continue;
            }
            putf("\n%-6s: ", c.call);
            putf("$%-12s", bid);
            putf(" (%c %-6s > %-8s @ %.22s)", c.type, c.from, c.to, c.at);
        }
    }
    putf("\n");
}

struct chainrec {
    long recno;
    bid_record r;
};

// The records of a BID's chain, at most BIDCHAIN of them.
int read_chain(const char* key, chainrec (&out)[BIDCHAIN])
{
    bid_files f;
    if (bid_open(f, 0) < 0) return 0;
    std::int32_t recno = 0;
    if (bid_readslot(f.hash, strhash(key), recno) < 0) return 0;
    int n = 0;
    std::uint8_t raw[BIDRECSIZE];
    while (recno && n < BIDCHAIN && bid_readrec(f.data, recno, raw) == 0) {
        out[n].recno = recno;
        bid_decode(raw, out[n].r);
        recno = out[n++].r.next;
    }
    return n;
}

void chain(const char* text)
{
    char key[BIDLEN + 1];
    bid_copyupper(key, text, BIDLEN);
    putf("Hashcode=%04X\n", unsigned(strhash(key)));
    if (bid_rxheld(key)) putf("BID in TMP buffer.\n");
    bid_waitreorg(0);
    chainrec recs[BIDCHAIN];
    const int n = read_chain(key, recs);
    for (int i = 0; i < n; ++i)
        putf("%-6lu%17s:%-12s --> %lu\n", (unsigned long)recs[i].recno, recs[i].r.file,
             recs[i].r.bid, (unsigned long)std::uint32_t(recs[i].r.next));
}

struct lister {
    int handle = -1;
    long n = 0;
    int linksonly = 0;
    int nolinks = 0;
    ~lister()
    {
        if (handle >= 0) s_close(handle);
    }
    // A reader's handle: appends and changes of other tasks go on meanwhile.
    int open()
    {
        bid_waitreorg(0);
        handle = s_open("bids2.vmr", "srb");
        return handle;
    }
    // Printing may wait for the user for long; the exchange of the files
    // by a reorganisation must not wait for that.
    void close()
    {
        if (handle >= 0) s_close(handle);
        handle = -1;
    }
};

int read_at(const lister& l, long recno, bid_record& r_r)
{
    std::uint8_t raw[BIDRECSIZE];
    if (recno < 0 || recno >= l.n || bid_readrec(l.handle, recno, raw) < 0) return -1;
    bid_decode(raw, r_r);
    return 0;
}

void list_one(lister& l, long i, const bid_record& r)
{
    bid_record linked{};
    const bool link = r.next && !l.nolinks && read_at(l, r.next, linked) == 0;
    l.close();
    putf("%-6lu", (unsigned long)i);
    putf("%17s:%-12s", r.file, r.bid);
    if (link) {
        putf(" --> %ld", long(r.next));
        putf(" (%s) %ld", linked.bid, long(linked.next));
    }
    putf("\n");
}

void listing(const char* text, std::uint32_t options)
{
    lister l;
    if (l.open() < 0) {
        putm(63);
        return;
    }
    l.n = bid_records(l.handle);
    l.linksonly = (options & optbit('K')) != 0;
    l.nolinks = (options & optbit('C')) != 0;
    std::uint8_t header[BIDRECSIZE] = {};
    bid_readrec(l.handle, 0, header);
    const long n = l.n < 0 ? 0 : l.n;
    l.close();
    putf("Filesize=%lu lastbid=%u\n", (unsigned long)n, unsigned(bid_counter(header)));
    long count = 0;
    bid_record r{};
    for (long i = 1; i < n; ++i) {
        wait_event(EV_SLICE);
        if ((l.handle < 0 && l.open() < 0) || read_at(l, i, r) < 0) break;
        if (text[0] && !std::strstr(r.file, text) && !std::strstr(r.bid, text)) continue;
        if (l.linksonly && !r.next) continue;
        list_one(l, i, r);
        ++count;
        if (stoptest()) break;
    }
    l.close();
    putm(64, count);
}

} // namespace

void bidlist(char* args)
{
    setfuncname("bidlist");
    const session_t* s = cursession();
    if (!s) return;
    scanoptions(args);
    const std::uint32_t o = s->optset;
    char text[TEXTLEN + 1];
    getword(args, text, TEXTLEN);
    strupr_ascii(text);
    if (o & optbit('F')) return find(text);
    if (o & optbit('I')) return receiving(text);
    if (o & optbit('H')) return chain(text);
    if ((o & optbit('S')) && s->sysop) {
        if (!bidnewfilename(text)) bidrein(text, "DUMMY");
        return;
    }
    listing(text, o);
}

} // namespace vm
