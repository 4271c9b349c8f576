/*
 * Formats listing text into a 512-byte buffer, cutting it at 511 characters, and hands it on
 * unformatted through kputs.
 */
#include "kernel/kout.h"

#include "kernel/hooks.h"

#include <cstdarg>
#include <cstdio>

namespace vm {

void kputs(const char* text) {
    if (hooks.output) hooks.output(text);
    else fputs(text, stdout);
}

void kout(const char* format, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    kputs(buf);
}

} // namespace vm
