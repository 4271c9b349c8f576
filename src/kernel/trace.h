// trace.h — the one diagnostics routine of the box and the writers of its text
// logs below "trace".
//
// Levels: 0 R report, 1 L log, 2 S error, 3 F ends the calling task,
// 4 A ends the program (exit code 1, the fatal text printed at exit).
//
// Trace line:      "#%s %s: %s"          level letter, operation name, message (79 chars)
// System log line: "%s %6s: %s\r\n"      timestamp, usercall or "SYSTEM", text (103 chars)
// tracefile line:  "%s %s\r\n"           timestamp, text
#pragma once

namespace vm {

void trace(int level, const char* name, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void syslog(const char* text, int level);
void tracefile(const char* name, const char* text);
void cmdlog(const char* command);
void pwlog(const char* call, const char* uplink, const char* text);
void wlog(const char* text, char* call);
const char* lasttrace();

// The command log and traces never hold a password: the dispatcher installs a
// masker that rewrites password arguments before a command line is logged.
using cmdmask_fn = void (*)(const char* in, char* out, unsigned outsize);
void set_cmdmask(cmdmask_fn fn);
// A command line as it may be logged: through the masker, or copied when none is set.
void maskcmd(const char* in, char* out, unsigned outsize);

// Console trace ring (read by the "Console" task): 300 characters, the oldest
// one dropped when full. A writer claims the ring first; while another task
// holds the claim it sleeps 21 ms at a time.
constexpr int TRACERING = 300;
int tracering_get();           // next character, or -1 when empty
void tracering_claim();
void tracering_put(char c);
void tracering_release();

// The "Console" task and what it drives before the desktop exists; a null
// hook does nothing.
struct console_hooks_t {
    void (*window)(const char* text, unsigned len) = nullptr; // trace window output
    void (*clock)(const char* time) = nullptr;  // "%02d:%02d:%02d%c" into the window frame
};
extern console_hooks_t console_hooks;
void console_task(char* param);

} // namespace vm
