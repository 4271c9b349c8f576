// bid_rx.cpp — the BIDs the sessions are receiving right now (`rxbids`, five
// slots per session), so that two partners offering the same message at the
// same time do not both deliver it.
#include "store/bid.h"

#include "commands/session.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cstring>

namespace vm {

void bid_rxset(int slot, const char* bid)
{
    session_t* s = cursession();
    if (!s) return;
    if (slot < 0 || slot >= BIDRXSLOTS) {
        trace(2, "bid_rxset", "slot %d", slot);
        return;
    }
    bid_copyupper(s->rxbids[slot], bid, BIDLEN);
}

void bid_rxclear(int slot)
{
    session_t* s = cursession();
    if (!s) return;
    if (slot < 0) {
        std::memset(s->rxbids, 0, sizeof s->rxbids);
        return;
    }
    if (slot < BIDRXSLOTS) s->rxbids[slot][0] = 0;
}

int bid_rxheld(const char* bid, int others)
{
    char key[BIDLEN + 1];
    bid_copyupper(key, bid, BIDLEN);
    if (!key[0]) return 0;
    const session_t* own = cursession();
    for (int tid = 0; tid < MAXTASKS; ++tid) {
        const tcb* t = tcbof(tid);
        const session_t* s = t ? t->session : nullptr;
        if (!s || (others && s == own)) continue;
        for (const auto& slot : s->rxbids)
            if (std::strncmp(slot, key, BIDLEN) == 0) return 1;
    }
    return 0;
}

int bidknown(const char* bid)
{
    if (bidnewfilename(bid)) return 1;
    return bid_rxheld(bid, 1) ? 2 : 0;
}

} // namespace vm
