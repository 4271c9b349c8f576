// login_log.cpp — the LOG command: the logbook lines of a period, listed or
// summed per call.
#include "users/login.h"

#include "commands/output.h"
#include "commands/session.h"
#include "kernel/callcheck.h"
#include "kernel/memory.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/systime.h"
#include "kernel/task.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

namespace vm {

namespace {

// The arguments and option letters become a period and a pattern, and the logbook files of that
// period are read day by day, oldest first. One shared reader parses and filters the lines and
// hands those that pass to a callback, which either lists them or adds them up per call. A user's
// stop ends the reading, and the closing count or table is then left out.
constexpr int DAY = 86400;
constexpr int NOON = 43200;        // days are stepped at noon: a DST change never skips a date
constexpr int LISTMAX = 20;        // lines held for the listing without option A
// The spare slot keeps next from ever pointing at one of the 20 lines to be shown.
constexpr int RINGSIZE = LISTMAX + 1;
constexpr int LINELEN = 200;
constexpr int MAXCALLS = 1000;     // calls of the summary

// Option A is bit 0 and Z bit 25; letter must be a capital from A to Z.
bool opt(std::uint32_t options, char letter) { return options & (std::uint32_t(1) << (letter - 'A')); }

struct period_t {
    std::int32_t start, end;       // noon of the first and the last day
    int days;
    const char* pattern;           // empty: every line
};

struct call_sum {
    char call[7];
    double tx, rx, txf, rxf;
    int logins;
};

struct listing {
    char ring[RINGSIZE][LINELEN];
    int next = 0;
    long taken = 0;
};

// The longest period wins when several letters are given. The end day is included, so W covers it
// and the seven days before.
int period_days(std::uint32_t options) {
    if (opt(options, 'Y')) return 366;
    if (opt(options, 'Q')) return 91;
    if (opt(options, 'M')) return 31;
    if (opt(options, 'W')) return 8;
    return 1;
}

// 0 when the end date could not be read (parsedate has said so).
int read_period(char* args, std::uint32_t options, period_t& p_r) {
    char* a = args + skip_blanks(args);
    strupr_ascii(a);
    char first[LOGINBUF];
    getword(a, first, LOGINBUF - 1);
    const datetime today = localtime_of(utctime());
    std::int32_t end = local2utc(days_from_civil(today.year, today.month, today.day) * DAY + NOON);
    // A first word that is a valid call stays a pattern even when it begins with a digit; only
    // otherwise is a leading digit read as a date.
    if (!callcheck(first) && std::isdigit(std::uint8_t(a[0]))) {
        const std::int32_t midnight = parsedate(a);
        if (!midnight) return 0;
        end = midnight + NOON;
    }
    a += skip_blanks(a);
    rtrim(a);
    // The pattern points into args, which must outlive p_r. It is in capitals by now, and strstr
    // later compares it with case.
    p_r.pattern = a;
    p_r.days = period_days(options);
    p_r.end = end;
    p_r.start = end - (p_r.days - 1) * DAY;
    return 1;
}

// F lines are hidden by default: F adds them to the rest, G shows nothing else. S and U each keep
// just their own flag, so both together leave no line, while H, E, T, P and N take their flag out.
bool filtered(std::uint32_t o, const logentry& e, bool sysop) {
    if (e.flag == 'F' && !opt(o, 'F') && !opt(o, 'G')) return true;
    if (opt(o, 'G') && e.flag != 'F') return true;
    if (opt(o, 'S') && e.flag != 'S') return true;
    if (opt(o, 'U') && e.flag != 'U') return true;
    for (char c : {'H', 'E', 'T', 'P', 'N'})
        if (opt(o, c) && e.flag == c) return true;
    // Only a sysop gets to see lines whose origin contains TTY.
    return !sysop && std::strstr(e.origin, "TTY");
}

// Runs fn for every taken line of the period; 0 when the user stopped it.
template <typename Fn>
int each_line(const period_t& p, std::uint32_t o, Fn fn) {
    const session_t* s = cursession();
    const bool sysop = s && s->sysop;
    for (int d = 0; d < p.days; ++d) {
        char path[40];
        logbookname(p.start + d * DAY, path, sizeof path);
        FILE* f = s_fopen(path, "lrt");
        // A day without a logbook file is skipped and does not end the period.
        if (!f) continue;
        char line[LINELEN];
        bool first = true;
        while (std::fgets(line, sizeof line, f)) {
            cut_lineend(line);
            const bool header = first && !std::strncmp(line, "Call ", 5);
            first = false;
            logentry e;
            // The origin in e points into line, which the next read overwrites, so fn must copy
            // whatever it wants to keep.
            if (!header && (!p.pattern[0] || std::strstr(line, p.pattern)) && parse_logline(line, e) == 0 &&
                !filtered(o, e, sysop))
                fn(line, e);
            // The test runs for filtered lines as well, so a long search without hits can still be
            // stopped.
            if (stoptest()) {
                s_fclose(f);
                return 0;
            }
        }
        s_fclose(f);
    }
    return 1;
}

void period_text(const period_t& p) {
    putf("%s", datestr(p.start, 2));
    if (p.days > 1) putf("-%s", datestr(p.end, 2));
    if (p.pattern[0]) putf(" (\"%s\")", p.pattern);
}

void count_message(long n) {
    if (n == 0) putm(63);
    else if (n == 1) putm(65);
    else putm(64, n);
}

void list_lines(const period_t& p, std::uint32_t o) {
    // Option C drops the heading and the held lines. With A the lines are still printed as they
    // are read.
    const bool all = opt(o, 'A'), quiet = opt(o, 'C');
    if (!quiet) {
        putm(62);
        if (!all) putf("(max %d) ", LISTMAX);
        period_text(p);
        putf(":\n%s", LOGBOOK_HEADER);
    }
    t_block block(sizeof(listing), "logl");
    if (!block.get()) return;
    // The placement new sets next and taken to zero; the ring itself stays unset, and only slots
    // already written are read.
    listing& l = *new (block.get()) listing;
    const int done = each_line(p, o, [&](const char* line, const logentry&) {
        ++l.taken;
        if (all) {
            putstr(line);
            putf("\n");
            return;
        }
        std::snprintf(l.ring[l.next], LINELEN, "%s", line);
        l.next = (l.next + 1) % RINGSIZE;
    });
    if (!done) return;
    if (!all && !quiet) {
        const long held = l.taken < LISTMAX ? l.taken : LISTMAX;
        // After 25 lines next is 4 and held is 20: i = 20 reads slot 5, the sixth line, and i = 1
        // reads slot 3, the newest.
        for (long i = held; i > 0; --i) {
            putstr(l.ring[(l.next - i + RINGSIZE) % RINGSIZE]);
            putf("\n");
        }
    }
    count_message(l.taken);
}

void sum_lines(const period_t& p, std::uint32_t o) {
    putf("Summary ");
    period_text(p);
    putf(":\n\n");
    putf("Call      TXBytes    RXBytes    TXFiles    RXFiles     Logins\n");
    static const char dashes[] = "--------------------------------------------------------------";
    putf("%s\n", dashes);
    t_block block(sizeof(call_sum) * MAXCALLS, "logz");
    if (!block.get()) return;
    call_sum* sums = static_cast<call_sum*>(block.get());
    int ncalls = 0;
    bool full = false;
    long taken = 0;
    const int done = each_line(p, o, [&](const char*, const logentry& e) {
        // The callback cannot end the reading, so once the table is full the remaining lines are
        // passed over and no sums are printed.
        if (full) return;
        int i = 0;
        while (i < ncalls && std::strcmp(sums[i].call, e.call)) ++i;
        if (i == ncalls) {
            if (ncalls == MAXCALLS) {
                putm(307, MAXCALLS);
                full = true;
                return;
            }
            // The new entry lands at index i, since i equals ncalls before the increment. Calls
            // are therefore printed in the order they first appear.
            sums[ncalls++] = call_sum{};
            std::snprintf(sums[i].call, sizeof sums[i].call, "%s", e.call);
        }
        ++taken;
        sums[i].tx += double(e.tx);
        sums[i].rx += double(e.rx);
        sums[i].txf += e.txf;
        sums[i].rxf += e.rxf;
        ++sums[i].logins;
    });
    if (!done || full) return;
    call_sum total{};
    for (int i = 0; i < ncalls; ++i) {
        const call_sum& c = sums[i];
        putf("%6s %10.0f %10.0f %10.0f %10.0f %10d\n", c.call, c.tx, c.rx, c.txf, c.rxf, c.logins);
        total.tx += c.tx;
        total.rx += c.rx;
        total.txf += c.txf;
        total.rxf += c.rxf;
        total.logins += c.logins;
    }
    putf("%s\n", dashes);
    putf("       %10.0f %10.0f %10.0f %10.0f %10d\n\n", total.tx, total.rx, total.txf, total.rxf, total.logins);
    // The same message as for an empty listing.
    if (!taken) putm(63);
}

const char* skip_token(const char* p) {
    while (*p == ' ') ++p;
    while (*p && *p != ' ') ++p;
    return p;
}

} // namespace

int parse_logline(const char* line, logentry& e_r) {
    // The length test comes first, so that column 21 and the text after it can be read.
    if (std::strlen(line) < 52 || line[21] != '-') return -1;
    logentry e{};
    std::snprintf(e.call, sizeof e.call, "%.6s", line);
    rtrim(e.call);
    const char* p = skip_token(line + 22);   // the logout time
    char* q = nullptr;
    e.tx = std::strtoul(p, &q, 10);
    // When strtoul finds no digits it leaves q at p, which marks the line as malformed.
    if (q == p) return -1;
    p = q;
    e.rx = std::strtoul(p, &q, 10);
    if (q == p) return -1;
    p = skip_token(q);                        // the processor time
    if (p[0] != ' ' || !p[1]) return -1;
    // The flag is taken by position because a blank is a valid flag. From " F   2   3  via X" come
    // F, 2 and 3, and origin keeps its leading blanks.
    e.flag = p[1];
    p += 2;
    e.txf = unsigned(std::strtoul(p, &q, 10));
    if (q == p) return -1;
    p = q;
    e.rxf = unsigned(std::strtoul(p, &q, 10));
    if (q == p) return -1;
    e.origin = q;
    e_r = e;
    return 0;
}

void putlogauszug(char* args) {
    setfuncname("putlogauszug");
    const session_t* s = cursession();
    const std::uint32_t o = s ? s->optset : 0;
    char empty[1] = "";
    period_t p{};
    if (!read_period(args ? args : empty, o, p)) return;
    if (opt(o, 'Z')) sum_lines(p, o);
    else list_lines(p, o);
}

} // namespace vm
