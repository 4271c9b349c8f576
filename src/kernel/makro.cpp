// makro.cpp — expanding the percent macros.
#include "kernel/makro.h"

#include "commands/session.h"
#include "config/params.h"
#include "kernel/box.h"
#include "kernel/cpuload.h"
#include "kernel/fileutil.h"
#include "kernel/helper_hooks.h"
#include "kernel/systime.h"
#include "kernel/task.h"

#include <cstdio>
#include <cstring>

namespace vm {

namespace {

constexpr int FREECHANNELS = 255;   // the link layer always reports 255

// Cuts the text at 79 characters and takes null as empty. It returns out, which is never null
// here, and chartomakro reads that as "letter handled" even when the text is empty.
char* put(char* out, const char* text) {
    std::snprintf(out, MAKROLEN, "%s", text ? text : "");
    return out;
}

char* put_number(char* out, long value) {
    std::snprintf(out, MAKROLEN, "%ld", value);
    return out;
}

// Logged-in users: sessions with a call (what the users list counts).
int logged_in() {
    int n = 0;
    for (int tid = 0; tid < MAXTASKS; tid++) {
        tcb* t = tcbof(tid);
        if (t && t->session && t->session->usercall[0]) n++;
    }
    return n;
}

// Stands in for a hook that is not installed, so a macro still has a value to print.
template <typename T> T hook_or(T (*fn)(), T fallback) { return fn ? fn() : fallback; }

// Letters that come from the session or its user.
char* session_makro(char letter, char* out, session_t* s) {
    // Without a session, 'b' and 'c' give an empty text, 'j' gives ">" and 'w' gives "0 Bytes". A
    // letter not listed here returns null and goes on to box_makro.
    switch (letter) {
    case 'b': return put(out, s ? s->board : "");
    case 'c': return put(out, s ? s->usercall : "");
    case 'e': return put_number(out, long(hook_or<unsigned long>(helper_hooks.newmsgs, 0)));
    case 'h': return put_number(out, hook_or(helper_hooks.helplevel, 0));
    case 'i': {
        std::int32_t t = hook_or<std::int32_t>(helper_hooks.logintime, 0);
        // A time of 0 means that none is known; it prints as nothing instead of as a date.
        return put(out, t ? datestr(t, 4) : "");
    }
    case 'j': return put(out, s && s->sysop ? "#" : ">");
    case 'l': {
        std::int32_t t = hook_or<std::int32_t>(helper_hooks.lastlogin, 0);
        return put(out, t ? datestr(t, 12) : "Never");
    }
    case 'n': return put(out, hook_or<const char*>(helper_hooks.username, ""));
    case 'w':
        std::snprintf(out, MAKROLEN, "%ld Bytes", s ? long(s->rxbytes) + long(s->txbytes) : 0L);
        return out;
    }
    return nullptr;
}

// Letters that come from the box.
char* box_makro(char letter, char* out) {
    switch (letter) {
    case '%': return put(out, "%");
    case 'a': return put_number(out, cpuload());
    case 'd': return put(out, datestr(utctime(), 2));
    // Prints 85, from 255 / 3.
    case 'f': return put_number(out, FREECHANNELS / 3);
    case 'k': return put_number(out, filesize("check.vmr") / 128);
    case 'm': return put(out, par.boxcall);
    case 'o': return put_number(out, logged_in());
    case 'p': {
        tcb* t = curtcb();
        return put(out, durstr(t ? t->cputicks : 0, 3));
    }
    case 'r': return put(out, "\n");
    case 's': return put(out, freemem_text());
    case 't': return put(out, datestr(utctime(), 4));
    case 'u': {
        std::int32_t start = hook_or<std::int32_t>(helper_hooks.starttime, 0);
        // Before a start time is known the uptime shows as zero, not as the seconds since 1970.
        return put(out, durstr(start ? utctime() - start : 0, 0));
    }
    case 'v': return put(out, "1.07b3");
    }
    return nullptr;
}

} // namespace

// Session letters are tried first, so they would win over a box letter of the same name. Letters
// are case-sensitive: 'B' matches neither table and comes back as "%B". out must hold MAKROLEN
// bytes, since every branch writes up to that size.
char* chartomakro(char letter, char* out) {
    if (!out) return out;
    if (session_makro(letter, out, cursession())) return out;
    if (box_makro(letter, out)) return out;
    std::snprintf(out, MAKROLEN, "%%%c", letter);
    return out;
}

// Only format is scanned, and the inserted texts are not, so a '%' inside a board or user name is
// copied as a plain character. out must not be the same buffer as format, because it is emptied
// before format is read.
char* expandmakro(const char* format, char* out) {
    if (!out) return out;
    int n = 0;
    out[0] = 0;
    if (!format) return out;
    const int limit = MAKROLEN - 1;
    for (const char* p = format; *p && n < limit; p++) {
        // A '%' at the very end has no letter after it and is copied as it stands.
        if (*p != '%' || !p[1]) {
            out[n++] = *p;
            continue;
        }
        char text[MAKROLEN];
        chartomakro(*++p, text);
        int len = int(std::strlen(text));
        // Expansion ends here for good, even if later text would fit: with 75 characters written,
        // a macro of 5 would need 80 of the 79 allowed, so the result stays at 75.
        if (n + len > limit) break;   // never half a macro
        std::memcpy(out + n, text, len);
        n += len;
    }
    out[n] = 0;
    return out;
}

} // namespace vm
