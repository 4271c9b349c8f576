// read_file.cpp — showing one stored message: the header line and the
// lines the option letters ask for, the routing part, the text (or, in the
// header-only mode, "..."), the binary part, and a read acknowledgement when
// the sender asked for one.
#include "store/read.h"

#include "commands/cmdoptions.h"
#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/fname.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "store/index.h"
#include "store/mailfile.h"
#include "users/userdb.h"

#include <cstring>
#include <strings.h>

namespace vm {

namespace {

constexpr int FORWCUT = 73;
constexpr int READCUT = 73;
constexpr int READBREAK = 66;
constexpr int ACKSUBJECT = 30;
constexpr int TAIL = 16;

bool opt(const session_t* s, char c) { return (s->options & optbit(c)) != 0; }

void putline(const char* prefix, const char* text)
{
    putstr(prefix);
    putstr(text);
    putstr("\n");
}

// The readers of line 3 as "Read: " lines, a long list broken at a blank.
void putreaders(const char* readers)
{
    char rest[READLINE + 1];
    std::snprintf(rest, sizeof rest, "%s", readers);
    rtrim(rest);
    char* p = rest;
    while (std::strlen(p) > READCUT) {
        char* cut = std::strchr(p + READBREAK, ' ');
        if (!cut) break;
        *cut = 0;
        putline("Read: ", p);
        p = cut + 1;
    }
    if (*p) putline("Read: ", p);
}

// The part of a line before its first '.', at most `max` characters.
void before_dot(const char* line, char* out, int size, int max)
{
    int n = 0;
    for (; line[n] && line[n] != '.' && n < max && n < size - 1; ++n) out[n] = line[n];
    out[n] = 0;
}

// The file ends with a line "/ack" (any case).
bool wants_ack(FILE* f)
{
    char tail[TAIL + 1] = {};
    std::fseek(f, 0, SEEK_END);
    const long len = std::ftell(f);
    if (len <= 0) return false;
    const long from = len > TAIL ? len - TAIL : 0;
    std::fseek(f, from, SEEK_SET);
    const std::size_t got = std::fread(tail, 1, std::size_t(len - from), f);
    tail[got] = 0;
    std::size_t n = got;
    while (n && (tail[n - 1] == '\r' || tail[n - 1] == '\n' || tail[n - 1] == ' ')) tail[--n] = 0;
    return n >= 5 && !strcasecmp(tail + n - 5, "\n/ack");
}

void send_ack(const session_t* s)
{
    if (!read_hooks.genmail || !read_hooks.autoreply_ok || !read_hooks.autoreply_ok()) return;
    char line[128], text[160];
    std::snprintf(line, sizeof line, "SA %s < %s ACK:%.30s", s->from, par.boxcall, s->subject);
    std::snprintf(text, sizeof text, "Your mail to %s @ %s was read on %s", s->to, s->at,
                  datestr(utctime(), 10));
    read_hooks.genmail(line, text);
}

// The text from the file position on; the binary part at eqfield.
// Returns whether the last character sent was a line feed.
bool puttext(FILE* f, bool quiet)
{
    session_t* s = cursession();
    long pos = std::ftell(f);
    const int first = std::fgetc(f);
    if (first != EOF) std::ungetc(first, f);
    if (!quiet && first != '\n' && first != '\r') putstr("\n");
    bool lastlf = false;
    for (int c; (c = std::fgetc(f)) != EOF; ++pos) {
        if (s->eqfield > 0 && pos >= s->eqfield) {
            std::fseek(f, s->eqfield, SEEK_SET);
            sendbin(f);
            return true;
        }
        if (c == '\r') continue;
        if (!quiet) outchar(c);
        lastlf = c == '\n';
        if (lastlf) {
            if (!quiet && stoptest()) break;
            wait_event(EV_SLICE);
        }
    }
    return lastlf;
}

void count_read(session_t* s)
{
    s->txmsgs++;
    user_t u{};
    if (!loaduser(s->usercall, &u, 0)) return;
    u.mailread++;
    saveuser(&u);
}

} // namespace

void read_file(int mode)
{
    session_t* s = cursession();
    if (!s) return;
    FILE* f = s_fopen(s->filename, "lrb");
    if (!f) {
        putm(172, s->filename);
        return;
    }
    char line[READLINE + 8];
    index_readline(f, line, sizeof line);
    mbsend_parse(line, 0);
    const bool quiet = opt(s, 'Q');
    const std::int32_t time = f2time(s->mailname);
    if (!quiet) {
        putreadheader(time);
        if (opt(s, 'I')) putline(s->msgtype == 'B' ? "BID : " : "MID : ", s->bid);
        if (opt(s, 'H'))
            putf("X-Flags: Type %c Hold %c Prop %c Rep %c Cont %c Erase %c\n", s->msgtype,
                 s->msgflags[0], s->msgflags[1], s->msgflags[2], s->msgflags[3], s->msgflags[4]);
    }
    char part[READLINE + 1];
    index_readline(f, line, sizeof line);
    before_dot(line, part, sizeof part, FORWCUT);
    if (mode == 1 && part[0] && !quiet) putline("Forw: ", part);
    index_readline(f, line, sizeof line);
    before_dot(line, part, sizeof part, READLINE);
    const bool was_read = line_has_call(part, s->usercall);
    s->readflag = was_read ? 1 : 0;
    if (opt(s, 'R') && part[0] && !quiet) putreaders(part);
    index_readline(f, line, sizeof line);
    std::snprintf(s->subject, sizeof s->subject, "%.*s", SUBJECTLEN, line);
    if (opt(s, 'W') && mode == 0 && !quiet) putline(par.smoothheader ? "" : "Subj: ", s->subject);
    bool lastlf = false;
    if (!quiet) putreadpath(f, line, sizeof line, mode);
    if (mode == 0 || quiet) lastlf = puttext(f, quiet);
    else putstr("...\n");
    const bool personal = s->msgtype == 'P' && !std::strcmp(s->to, s->usercall);
    if (mode == 0 && personal && !was_read && !(s->optset & optbit('G')) && !s->eqfield &&
        wants_ack(f))
        send_ack(s);
    s_fclose(f);
    if (!(lastlf && quiet)) putstr("\n");
    if (mode == 0) count_read(s);
}

} // namespace vm
