// login_logbook.cpp — one line per session in the logbook of the day.
#include "users/login.h"

#include "commands/session.h"
#include "config/params.h"
#include "kernel/fileutil.h"
#include "kernel/sema.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vm {

namespace {

// Turns the current session into one line of fixed columns and appends it to a log file named
// after the date. mblogout() calls logbuch() while the session still holds its call and counters.
// logbuch() decides whether the session gets a line, logline() builds it, and logflag() supplies
// the letter that both of them use. The session is only read here, never changed.
constexpr std::int32_t QUIT_RECENT = 8;       // seconds: the session ended with QUIT
// CPU counts above this are printed as CPU_REPLACED: 30000 still appears as it is, 30001 appears
// as 100.
constexpr std::uint32_t CPU_IMPLAUSIBLE = 30000;
constexpr std::uint32_t CPU_REPLACED = 100;

bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

const char* network_name(char flag) {
    switch (flag) {
    case 'H': return "HTTP";
    case 'T': return "TELNET";
    case 'E': return "SMTP";
    case 'N': return "NNTP";
    case 'P': return "POP3";
    default: return nullptr;
    }
}

// The flag matters only for a session with a peer host while callformat is off; a flag without a
// network name, such as S or F, then leaves the text empty.
int origin_text(const session_t* s, char flag, char* out, unsigned size) {
    out[0] = 0;
    if (!s->uplink[0]) return 0;
    if (!s->peerhost[0]) return std::snprintf(out, size, "  via %s", s->uplink);
    if (par.callformat) return std::snprintf(out, size, "  %s", s->peerhost);
    const char* name = network_name(flag);
    return name ? std::snprintf(out, size, "  via %s", name) : 0;
}

} // namespace

// Later tests override earlier ones, so their order is the ranking: TELNET with fwdmode 2 goes
// from U to T, with fwdmode 1 it stays F, and sysop rights turn either into S.
char logflag() {
    const session_t* s = cursession();
    if (!s) return ' ';
    char flag = ' ';
    if (utctime() - s->user.quittime < QUIT_RECENT) flag = 'Q';
    if (s->fwdmode == 1) flag = 'F';
    if (s->fwdmode == 2) flag = 'U';
    if (is(s->uplink, "SMTP")) flag = 'E';
    if (is(s->uplink, "POP3")) flag = 'P';
    if (is(s->uplink, "NNTP")) flag = 'N';
    if (is(s->uplink, "TELNET") && s->fwdmode != 1) flag = 'T';
    if (is(s->uplink, "HTTP")) flag = 'H';
    if (s->sysop && flag != 'E' && flag != 'P') flag = 'S';
    return flag;
}

void logbookname(std::int32_t t, char* out, unsigned size) {
    std::snprintf(out, size, "log/log%s.vmr", datestr(t, 16));
}

int logline(char* out, unsigned size) {
    const session_t* s = cursession();
    if (!s || !size) return 0;
    const tcb* t = curtcb();
    const std::uint32_t cpu = t ? t->cputicks : 0;
    const char flag = logflag();
    char start[16], end[8], cputext[16], origin[32];
    std::snprintf(start, sizeof start, "%s", datestr(s->logintime, 10));
    std::snprintf(end, sizeof end, "%s", datestr(utctime(), 3));
    std::snprintf(cputext, sizeof cputext, "%s", durstr(cpu > CPU_IMPLAUSIBLE ? CPU_REPLACED : cpu, 3));
    origin_text(s, flag, origin, sizeof origin);
    return std::snprintf(out, size, "%-6.6s %-14.14s-%s%8lu%8lu%6s %c%4u%4u%s\n", s->usercall, start, end,
                         (unsigned long)std::uint32_t(s->txbytes), (unsigned long)std::uint32_t(s->rxbytes),
                         cputext, flag, unsigned(s->txmsgs), unsigned(s->rxmsgs), origin);
}

void logbuch() {
    setfuncname("logbuch");
    const session_t* s = cursession();
    if (!s || !s->usercall[0]) return;
    const char flag = logflag();
    // Sessions flagged Q, F, U or blank need at least 2 received bytes to be logged.
    if (s->rxbytes <= 1 && !std::strchr("EPNTHS", flag)) return;   // a connect without input
    char line[160];
    logline(line, sizeof line);
    char path[40];
    logbookname(utctime(), path, sizeof path);
    FILE* f = s_fopen(path, "sat");
    if (!f && xmkdir("log") == 0) f = s_fopen(path, "sat");
    if (!f) {
        trace(2, "logbuch", "fopen %s errno=%d %s", path, errno, std::strerror(errno));
        return;
    }
    // At the end of the file ftell() gives its size; 0 means a new file, which gets the header
    // first.
    std::fseek(f, 0, SEEK_END);
    if (std::ftell(f) == 0) std::fputs(LOGBOOK_HEADER, f);
    std::fputs(line, f);
    s_fclose(f);
}

} // namespace vm
