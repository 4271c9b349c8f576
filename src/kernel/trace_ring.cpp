// trace_ring.cpp — the console trace ring between trace() and the "Console"
// task: 300 characters, empty when both indexes are equal, full when the
// write index is one behind the read index; a full ring drops its oldest
// character for each new one.
#include "kernel/trace.h"

#include "kernel/task.h"

namespace vm {

namespace {
char ring[TRACERING];
int wr = 0;
int rd = 0;
bool busy = false;   // a writer holds the ring
} // namespace

void tracering_claim() {
    // Outside a task nothing can sleep, and nothing else can be running either.
    while (busy && curtcb()) wdelay(21);
    busy = true;
}

void tracering_put(char c) {
    int next = (wr + 1) % TRACERING;
    if (next == rd) rd = (rd + 1) % TRACERING;
    ring[wr] = c;
    wr = next;
}

void tracering_release() { busy = false; }

int tracering_get() {
    if (rd == wr) return -1;
    int c = (unsigned char)ring[rd];
    rd = (rd + 1) % TRACERING;
    return c;
}

} // namespace vm
