// The task list (PS) and the list of logged-in users.
#include "commands/session.h"
#include "kernel/callcheck.h"
#include "kernel/hooks.h"
#include "kernel/kout.h"
#include "kernel/systime.h"
#include "kernel/task_private.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace vm {

namespace {
// Takes 'A' to 'Z' only: 'C' gives bit 2, while a lower-case letter would shift by 32 or more.
constexpr std::uint32_t bit(char letter) { return 1u << (letter - 'A'); }

// Jobs that do not by themselves earn the '*' in front of the command; a task in EV_SLICE gets it
// whatever its job.
bool job_quiet(int job) { return job == 0 || job == 1 || job == 4 || job == 6 || (job >= 8 && job <= 13); }

struct column {
    char letter;
    const char* title;
    int width;            // taken from the command column
};
// In the order of the header; T and A come before the fixed columns.
constexpr column lead_columns[] = {{'T', "TP ", 3}, {'A', "Event  Kdeb ", 12}};
constexpr column tail_columns[] = {{'K', "Killt ", 6}, {'N', "User ID       ", 14}, {'M', "Mycall   ", 8},
                                   {'U', "Uplink    ", 10}, {'D', "Downlink       ", 14},
                                   {'C', "Bytes ", 6}, {'R', "Board   ", 8}};

std::string event_text(const tcb* t) {
    char buf[16];
    switch (t->state) {
    case EV_SLICE: return "slice";
    case EV_SLEEP: snprintf(buf, sizeof buf, "%u", unsigned(t->lastdelay)); return buf;
    case EV_KEY: return "kbhit";
    default: return "other";
    }
}

// Each form is six characters wide, which keeps the column straight. 9999 prints as "9999  ",
// 10000 as "   9k ", 10239999 as "9999k " and 10240000 as "   9M ". The sum stays 32 bits wide, so
// the M form ends at 4095.
std::string bytes_text(const session_t* s) {
    char buf[16];
    if (!s) return "      ";
    const unsigned long n = std::uint32_t(s->rxbytes) + std::uint32_t(s->txbytes);
    if (n <= 9999) snprintf(buf, sizeof buf, "%4lu  ", n);
    else if (n > 10239999) snprintf(buf, sizeof buf, "%4luM ", n / 1048576);
    else snprintf(buf, sizeof buf, "%4luk ", n / 1024);
    return buf;
}

// Pads its text even when there is nothing to show, because the columns after it line up only by
// character count. The caller passes one value of now for the whole listing, so all rows are
// measured from the same moment.
std::string column_text(char letter, const tcb* t, std::int32_t now) {
    const session_t* s = t->session;
    char buf[64];
    switch (letter) {
    case 'T': snprintf(buf, sizeof buf, "%2d ", t->channel); return buf;
    case 'A':
        snprintf(buf, sizeof buf, "%-6s%3d%d%d ", event_text(t).c_str(), t->flags, t->window ? 1 : 0, s ? 1 : 0);
        return buf;
    case 'K':
        if (!t->killtime) return "      ";
        snprintf(buf, sizeof buf, "%5s ", durstr(t->killtime - now, 1));
        return buf;
    case 'N': {
        char name[16];
        // callcheck gets a local copy, so the task's own name stays untouched. A name that fails
        // the check gives 14 blanks, and so does a valid call for which no user name is found.
        snprintf(name, sizeof name, "%s", t->name);
        const char* user = (callcheck(name) && hooks.username) ? hooks.username(t->name) : nullptr;
        if (!callcheck(name)) return std::string(14, ' ');
        snprintf(buf, sizeof buf, "%-14.14s", user ? user : "");
        return buf;
    }
    case 'M': snprintf(buf, sizeof buf, "%-9.9s", s ? s->calledcall : ""); return buf;
    case 'U':
        if (!s) return std::string(10, ' ');
        if (!strcmp(s->uplink, "TELNET") || !strcmp(s->uplink, "HTTP")) return "TCP/IP    ";
        snprintf(buf, sizeof buf, "%-9.9s ", s->uplink);
        return buf;
    case 'D': snprintf(buf, sizeof buf, "%-15.15s", t->downlink); return buf;
    case 'C': return bytes_text(s);
    case 'R': {
        if (!s || s->fwdmode) return std::string(8, ' ');
        // Only the part after the first '/' is shown: "A/B" prints as "B", and a board without a
        // slash prints whole.
        const char* slash = strchr(s->board, '/');
        snprintf(buf, sizeof buf, "%-8.8s", slash ? slash + 1 : s->board);
        return buf;
    }
    }
    return "";
}

// Builds 27 characters: 5 for CPU time, a space, twice 6 for the two ages, a space and 8 for the
// name. Each durstr result is copied before the next call, so the texts stay apart even if durstr
// reuses one buffer.
std::string fixed_columns(const tcb* t, std::int32_t now) {
    char cpu[16], created[16], input[16], buf[64];
    snprintf(cpu, sizeof cpu, "%s", durstr(t->cputicks, 2));
    snprintf(created, sizeof created, "%s", durstr(now - t->created, 1));
    snprintf(input, sizeof input, "%s", durstr(now - t->lastinput, 1));
    // A dot in the name marks a task as "(system)", which fills the eight characters exactly.
    const char* name = strchr(t->name, '.') ? "(system)" : t->name;
    snprintf(buf, sizeof buf, "%5s %6s%6s %-8.8s", cpu, created, input, name);
    return buf;
}

// 's' takes precedence over 'p', and 'p' appears only when the viewer is a sysop, so other users
// cannot see whose session has pwok set.
char row_mark(const session_t* s) {
    const session_t* viewer = cursession();
    if (s && s->sysop) return 's';
    if (s && s->pwok && viewer && viewer->sysop) return 'p';
    return ' ';
}
} // namespace

// Builds the header and every row by walking the same two column tables with the same option bits,
// so a new column needs its entry there and a case in column_text. Beyond the column letters, 'B'
// adds tasks without a session, 'W' prints the command uncut and 'S' appends the wait list and
// stack use.
void listprocess(std::uint32_t options) {
    const bool none_mru = !(options & (bit('M') | bit('R') | bit('U')));
    // What remains of the 79-character line for the command: 79 less 5 for the task number, 27 for
    // the fixed columns and 2 for the blank and the busy mark. Each chosen column then takes its
    // width away.
    int width = 45;
    std::string header = "Task ";
    for (const auto& c : lead_columns)
        if (options & bit(c.letter)) { header += c.title; width -= c.width; }
    header += " CPUt Create Input Name    ";
    for (const auto& c : tail_columns)
        if (options & bit(c.letter)) { header += c.title; width -= c.width; }
    if (none_mru) header += " ";
    header += " Command\n";
    kputs(header.c_str());
    const std::string dashes = std::string(79, '-') + "\n";
    kputs(dashes.c_str());

    const std::int32_t now = utctime();
    for (int i = 0; i < MAXTASKS; ++i) {
        const tcb* t = K.slots[i];
        if (!t || (!t->session && !(options & bit('B')))) continue;
        char lead[8];
        snprintf(lead, sizeof lead, "%c%3d ", row_mark(t->session), i);
        std::string row = lead;
        for (const auto& c : lead_columns)
            if (options & bit(c.letter)) row += column_text(c.letter, t, now);
        row += fixed_columns(t, now);
        for (const auto& c : tail_columns)
            if (options & bit(c.letter)) row += column_text(c.letter, t, now);
        if (none_mru) row += ' ';
        const bool busy = t->state == EV_SLICE || (t->session && !job_quiet(t->session->job));
        row += busy ? '*' : ' ';
        if (options & bit('W')) row += t->inputline;
        else row.append(t->inputline, strnlen(t->inputline, width > 0 ? std::size_t(width) : 0));
        row += '\n';
        kputs(row.c_str());
    }
    if (options & bit('S')) {
        std::string s = "Wait:  ";
        // The wait list is counted from 1, so position 0 is not printed.
        for (int p = 1; p <= K.nwait; ++p) s += std::to_string(K.waitlist[p]) + " ";
        s += "\nStack: ";
        for (const tcb* t : K.slots)
            if (t) s += std::to_string(int(STACKSIZE) - untouched_stack(t)) + " ";
        char tail[64];
        snprintf(tail, sizeof tail, "(max=%d limit=%d)\n", K.stackmin, int(STACKSIZE));
        s += tail;
        kputs(s.c_str());
    }
    kputs(dashes.c_str());
}

namespace {
// The words are padded to seven characters like "You    " so that the calls line up. An unlisted
// job gives an empty text, and its call then starts further left.
const char* job_word(int job) {
    switch (job) {
    case 0: return "Idle   ";
    case 1: return "FwdLink";
    case 2: case 3: return "FwdSend";
    case 4: case 5: return "FwdRecv";
    case 13: return "Send   ";
    case 14: return "Read   ";
    case 15: return "Cmd    ";
    case 16: return "Search ";
    case 19: return "Tell   ";
    case 23: return "Convers";
    default: return (job >= 6 && job <= 12) ? "FBBfwd " : "";
    }
}

// Tells useractivity whether to add the peer host in brackets after the uplink.
bool network_uplink(const char* uplink) {
    for (const char* n : {"TELNET", "HTTP", "SMTP", "POP3", "FTP", "NNTP"})
        if (!strcmp(uplink, n)) return true;
    return false;
}
} // namespace

// Counts the sessions that have a call and returns that number in every mode. Mode 0 or below
// prints nothing, modes 1 and 2 print one line per user, and from 3 on the users are packed with
// mode - 2 entries to a line: mode 6 puts four on each.
int useractivity(int mode) {
    int count = 0, on_line = 0;
    for (int i = 0; i < MAXTASKS; ++i) {
        const tcb* t = K.slots[i];
        if (!t || !t->session || !t->session->usercall[0]) continue;
        const session_t* s = t->session;
        ++count;
        char buf[96];
        if (mode == 1 || mode == 2) {
            std::string line = i == K.cur ? "You    " : job_word(s->job);
            snprintf(buf, sizeof buf, "  %-6s", s->usercall);
            line += buf;
            if (mode == 2) {
                if (s->calledcall[0]) snprintf(buf, sizeof buf, " > %-9s", s->calledcall);
                else snprintf(buf, sizeof buf, " > (n/a)    ");
                line += buf;
            }
            if (s->uplink[0]) line += std::string("  via ") + s->uplink;
            if (network_uplink(s->uplink)) line += std::string(" [") + s->peerhost + "]";
            line += "\n";
            kputs(line.c_str());
        } else if (mode >= 3) {
            // The line break comes before the first entry of a line, so the listing opens with one
            // and its last line is left unfinished for the caller.
            if (on_line == 0) kputs("\n");
            else kputs(" ");
            snprintf(buf, sizeof buf, "%d:%-6s", s->job, s->usercall);
            kputs(buf);
            if (++on_line == mode - 2) on_line = 0;
        }
    }
    return count;
}

} // namespace vm
