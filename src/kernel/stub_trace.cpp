// Temporary stand-in until the trace layer lands; delete with it.
#include "kernel/trace.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
namespace vm {
// Writes trace and syslog lines to stderr and discards the other logs. The level picks the letter
// after '#', levels outside 0 to 4 get that of level 0, and level 4 ends the process once its line
// is written.
void trace(int level, const char* name, const char* format, ...) {
    char buf[256];
    // Text beyond 255 characters is cut.
    va_list ap; va_start(ap, format); vsnprintf(buf, sizeof buf, format, ap); va_end(ap);
    fprintf(stderr, "#%c %s: %s\n", "RLSFA"[level < 0 || level > 4 ? 0 : level], name, buf);
    if (level == 4) exit(1);
}
void syslog(const char* text, int) { fprintf(stderr, "%s\n", text); }
void tracefile(const char*, const char*) {}
void cmdlog(const char*) {}
void pwlog(const char*, const char*, const char*) {}
void wlog(const char*, char*) {}
const char* lasttrace() { return ""; }
void set_cmdmask(cmdmask_fn) {}
int tracering_get() { return -1; }
void console_task(char*) {}
}
