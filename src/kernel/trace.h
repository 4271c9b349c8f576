// trace.h — the one diagnostics routine of the box and the writers of its text
// logs below "trace".
//
// Levels: 0 R report, 1 L log, 2 S error, 3 F ends the calling task,
// 4 A ends the program (exit code 1, the fatal text printed at exit).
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

// Console trace ring (read by the "Console" task).
int tracering_get();           // next character, or -1 when empty
void console_task(char* param);

} // namespace vm
