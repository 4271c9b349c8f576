// erase_log.cpp — the erase log "trace/eraselog.vmr": one dated line per
// erase or unerase, for the kinds whose bit is set in the box parameter
// ERASELOG.
#include "store/read.h"

#include "config/params.h"
#include "kernel/trace.h"

#include <cstdio>

namespace vm {

int eraselog_bits(char kind)
{
    switch (kind) {
    case 'E': return 4;
    case 'F': return 8;
    case 'K': case 'L': case 'X': return 1;
    case 'S': return 2;
    case 'T': return 32;
    case 'W': return 64;
    case 'U': return 16 | 64;
    default: return 0;
    }
}

// Writes the line when the kind is to be logged.
void eraselog_write(const char* who, char kind, const char* from, const char* to,
                    const char* bid, const char* subject)
{
    const int bits = eraselog_bits(kind);
    if (!par.eraselog || (bits && !(par.eraselog & bits))) return;
    char line[81];
    std::snprintf(line, sizeof line, "%6s: #%c %6s>%-8s %s %.40s", who, kind, from, to, bid,
                  subject);
    tracefile("eraselog.vmr", line);
}

} // namespace vm
