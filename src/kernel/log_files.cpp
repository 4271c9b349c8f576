// log_files.cpp — the box's text logs besides the system logs: any file below
// "trace" (tracefile), the command log, the password log and the forward log
// of each partner. All of them go through the semaphore layer; a file that
// cannot be opened is skipped, logging never fails its caller.
#include "kernel/trace.h"

#include "commands/session.h"
#include "kernel/sema.h"
#include "kernel/systime.h"
#include "kernel/task.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace vm {

namespace {

constexpr unsigned CMDLOG_TEXT = 80;

cmdmask_fn cmdmask = nullptr;

// Partner calls name a file: letters, digits and the SSID's '-' only.
bool plain_call(const char* call) {
    unsigned n = 0;
    for (; call[n]; n++)
        if (!isalnum((unsigned char)call[n]) && call[n] != '-') return false;
    return n > 0 && n <= 9;
}

} // namespace

void set_cmdmask(cmdmask_fn fn) { cmdmask = fn; }

void maskcmd(const char* in, char* out, unsigned outsize) {
    if (!out || !outsize) return;
    out[0] = 0;
    if (!in) return;
    if (cmdmask) {
        cmdmask(in, out, outsize);
        out[outsize - 1] = 0;
    } else {
        snprintf(out, outsize, "%s", in);
    }
}

void tracefile(const char* name, const char* text) {
    char path[80];
    snprintf(path, sizeof path, "trace/%s", name);
    FILE* f = s_fopen(path, "sab");
    if (!f) f = s_fopen(path, "swb");
    if (!f) return;
    fprintf(f, "%s %s\r\n", datestr(utctime(), 11), text ? text : "");
    s_fclose(f);
}

void cmdlog(const char* command) {
    const session_t* s = cursession();
    if (s && !strcmp(s->uplink, "Import")) return;
    char masked[256];
    maskcmd(command, masked, sizeof masked);
    masked[CMDLOG_TEXT] = 0;
    for (char* p = masked; *p; p++)
        if (*p == 26) *p = char(159);
    char line[CMDLOG_TEXT + 16];
    if (s && s->usercall[0])
        snprintf(line, sizeof line, "%6.6s: %.80s", s->usercall, masked);
    else
        snprintf(line, sizeof line, "SYSTEM: %.80s", masked);
    tracefile("cmdlog.vmr", line);
}

void pwlog(const char* call, const char* uplink, const char* text) {
    char line[256];
    snprintf(line, sizeof line, "%s via %-9s %s", call ? call : "", uplink ? uplink : "",
             text ? text : "");
    tracefile("pwlog.vmr", line);
}

void wlog(const char* text, char* call) {
    if (!call || !plain_call(call)) return;
    char lower[10];
    unsigned n = 0;
    for (; call[n]; n++) lower[n] = char(tolower((unsigned char)call[n]));
    lower[n] = 0;
    char path[40];
    snprintf(path, sizeof path, "fwd/wlog/r_%s.vmr", lower);
    FILE* f = s_fopen(path, "sat");
    if (f) {
        fseek(f, 0, SEEK_END);
        fputs(text ? text : "", f);
        s_fclose(f);
    }
    for (char* p = call; *p; p++) *p = char(toupper((unsigned char)*p));
}

} // namespace vm
