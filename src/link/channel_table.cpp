// channel_table.cpp — the table of link channels and its lookups.
#include "link/channel_table.h"

namespace vm {

chan_t chans[CHANTAB];
int tncports = 0;

chan_t* chan_get(int channel) {
    if (channel < 1 || channel > MAXCHAN) return nullptr;
    return &chans[channel];
}

void chan_reset(chan_t& c) { c = chan_t{}; }

void chan_clearall() {
    for (chan_t& c : chans) chan_reset(c);
}

int chan_of_handle(int handle) {
    // A taken channel may still hold handle 0, so a search for 0 must not reach the loop.
    if (!handle) return 0;
    for (int i = 1; i <= MAXCHAN; ++i)
        if (chans[i].state != CH_FREE && chans[i].handle == handle) return i;
    return 0;
}

int chan_firstfree(int from) {
    // A start below 1 is raised to 1, so entry 0 is never handed out; one above 70 finds nothing.
    for (int i = from < 1 ? 1 : from; i <= MAXCHAN; ++i)
        if (chans[i].state == CH_FREE) return i;
    return 0;
}

} // namespace vm
