// cmd_viewer.cpp — the file viewers (CRONTAB, SLOG, PARAMETER, WLOG ...):
// the end of a box file, or its lines that match a pattern.
//
// Option I (ignore case) is on unless removed with "-i-". Without a pattern
// the complete lines within the last 2500 bytes are shown.
#include "commands/cmdoptions.h"
#include "commands/cmdtable.h"
#include "commands/dispatch.h"
#include "commands/output.h"
#include "commands/session.h"
#include "kernel/callcheck.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/task.h"

#include <cstdio>
#include <cstring>

namespace vm {

namespace {

constexpr long TAILBYTES = 2500;
constexpr int GREPLINE = 257;

const char* viewerfile(int cmd)
{
    switch (cmd) {
    case C_CRONTAB: return "crontab.vmr";
    case C_CONVAT: return "convat.vmr";
    case C_REJECT: return "reject.vmr";
    case C_CONVERT: return "convert.vmr";
    case C_SLOG: return "trace/syslog.vmr";
    case C_SWAPLOG: return "trace/swap.vmr";
    case C_ERLOG: return "trace/eraselog.vmr";
    case C_UNKNOWN: return "trace/unknown.vmr";
    case C_PWLOG: return "trace/pwlog.vmr";
    case C_SFHOLD: return "trace/sfhold.vmr";
    case C_RLOG: return "trace/rejlog.vmr";
    case C_PARAMETER: return "init.vmr";
    default: return nullptr;
    }
}

// The tail is read whole and the file closed before anything is printed:
// printing may wait for the user, and a short-access file is not held then.
void showtail(const char* path)
{
    FILE* f = s_fopen(path, "srb");
    if (!f) {
        putm(172, path);
        return;
    }
    char buf[TAILBYTES + 1];
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    const long from = size > TAILBYTES ? size - TAILBYTES : 0;
    std::fseek(f, from, SEEK_SET);
    const std::size_t n = std::fread(buf, 1, std::size_t(size - from), f);
    s_fclose(f);
    buf[n] = 0;
    const char* p = buf;
    if (from > 0) {
        const char* lf = static_cast<const char*>(std::memchr(buf, '\n', n));
        p = lf ? lf + 1 : buf + n;
    }
    while (*p) {
        const char* end = std::strchr(p, '\n');
        const std::size_t len = end ? std::size_t(end - p + 1) : std::strlen(p);
        char line[TAILBYTES + 2];
        std::snprintf(line, sizeof line, "%.*s", int(len), p);
        putstr(line);
        p += len;
        if (stoptest()) return;
    }
}

// Plain-substring search, for boxes without the pattern matcher.
void showmatches(const char* path, const char* pattern, int ignorecase)
{
    FILE* f = s_fopen(path, "lrt");
    if (!f) {
        putm(172, path);
        return;
    }
    char line[GREPLINE + 2];
    int count = 0;
    while (std::fgets(line, sizeof line, f)) {
        const bool hit = ignorecase ? stristr(line, pattern) != nullptr
                                    : std::strstr(line, pattern) != nullptr;
        if (!hit) continue;
        cut_lineend(line);
        putstr(line);
        putstr("\n");
        if (++count % 50 == 0 && stoptest()) break;
    }
    s_fclose(f);
}

} // namespace

void viewfile(const char* path, char* args)
{
    session_t* s = cursession();
    if (!s) return;
    scanoptions(args);
    s->options = s->optset | (optbit('I') & s->optkeep);
    char* pattern = args;
    while (*pattern == ' ') ++pattern;
    rtrim(pattern);
    if (!*pattern) showtail(path);
    else if (cmdhooks.grep) cmdhooks.grep(path, pattern, s->options);
    else showmatches(path, pattern, (s->options & optbit('I')) != 0);
}

void cmd_viewer(char* args, int cmd)
{
    if (const char* path = viewerfile(cmd)) viewfile(path, args);
}

void cmd_wlog(char* args, int)
{
    char call[8] = "";
    int n = 0;
    while (args[n] && args[n] != ' ' && n < 7) ++n;
    if (n <= 6) std::snprintf(call, sizeof call, "%.*s", n, args);
    if (!call[0] || !callcheck(call)) {
        putf("Syntax: WLOG <call> [<pattern>]\n");
        return;
    }
    char path[40];
    std::snprintf(path, sizeof path, "fwd/wlog/r_%s.vmr", strlwr_ascii(call));
    viewfile(path, args + n);
}

} // namespace vm
