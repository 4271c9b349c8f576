// reply.cpp — REPLY (to the sender, personal) and COMMENT/FOLLOWUP (to the
// board): a new message sent through the ordinary SEND path, with the
// subject of the replied message as "Re: ...", "Re^2: ...", "Re^3: ...".
//
// Sending replaces the current message of the session, so the session is
// saved before and put back after it; the replied message then gets its
// reply flag.
#include "store/read.h"

#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/memory.h"
#include "kernel/sema.h"
#include "kernel/task.h"
#include "store/mailfile.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace vm {

namespace {

constexpr long REPLYMAX = 999;
constexpr int SENDLINE = 200;

// The subject of the current mail file (line 4), '?' turned into blanks.
void read_subject(const session_t* s, char* out, int size)
{
    out[0] = 0;
    FILE* f = s_fopen(s->filename, "srt");
    if (!f) return;
    mailtop top;
    if (read_mailtop(f, top)) std::snprintf(out, std::size_t(size), "%s", top.subject);
    s_fclose(f);
    for (char* p = out; *p; ++p)
        if (*p == '?') *p = ' ';
}

} // namespace

void reply_subject(const char* subject, char* out, int size)
{
    if (!strncasecmp(subject, "Re", 2)) {
        const char* p = subject + 2;
        if (*p == ':') {
            std::snprintf(out, std::size_t(size), "Re^2:%s", p + 1);
            return;
        }
        if (*p == '^' && p[1] >= '0' && p[1] <= '9') {
            char* rest = nullptr;
            const long n = std::strtol(p + 1, &rest, 10);
            if (n >= 1 && n <= REPLYMAX) {
                std::snprintf(out, std::size_t(size), "Re^%ld%s", n + 1, rest);
                return;
            }
        }
    }
    std::snprintf(out, std::size_t(size), "Re: %s", subject);
}

void mbreply(int toboard)
{
    setfuncname("mbreply");
    session_t* s = cursession();
    if (!s || !s->filename[0]) return;
    t_block saved(sizeof(session_t), "repl");
    if (!saved.get()) return;
    std::memcpy(saved.get(), s, sizeof(session_t));
    if (!parse_headerline()) {
        putm(172, s->filename);
        return;
    }
    const bool to_me = s->msgtype == 'P' && !std::strcmp(s->to, s->usercall);
    s->msgflags[0] = s->msgflags[1] = s->msgflags[2] = '!';
    char subject[sizeof s->subject];
    read_subject(s, subject, sizeof subject);
    char resubject[sizeof s->subject];
    reply_subject(subject, resubject, sizeof resubject);
    char line[SENDLINE];
    int n = 0;
    if (toboard) {
        n = std::snprintf(line, sizeof line, "%s", s->to);
        if (s->at[0]) n += std::snprintf(line + n, sizeof line - n, " @ %s", s->at);
        n += std::snprintf(line + n, sizeof line - n, " #%3.3d", s->lifetime ? s->lifetime : s->boardlife);
        s->msgtype = '?';
    } else {
        n = std::snprintf(line, sizeof line, "%s #%3.3d", s->from, par.userlife);
        s->msgtype = 'P';
    }
    std::snprintf(line + n, sizeof line - n, " %.78s", resubject);
    putm(4);
    putstr(resubject);
    putstr("\n");
    mbsend(line, 0);
    // The session as before the reply; what arrived or was asked meanwhile stays.
    convmsg_t* talk = s->talkqueue;
    const std::int16_t quit = s->quit;
    std::memcpy(s, saved.get(), sizeof(session_t));
    s->talkqueue = talk;
    s->quit = quit;
    s->rxmsgs++;
    if (!to_me) return;
    s->msgflags[2] = '1';
    writemailflags();
}

} // namespace vm
