// wantmail_mails.cpp — the mails and logs of the store itself: the refusal
// log, the notice about a message without a route, the acknowledgement, and
// the erase and home-BBS messages of the partners.
#include "store/accept.h"

#include "commands/session.h"
#include "config/params.h"
#include "kernel/strutil.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "store/bid.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

namespace vm {

namespace {

constexpr int LOGLINE = 80;
constexpr int MAILTEXT = 400;
constexpr int SENDLINE = 160;
constexpr int EMSUBJECT = 75;
constexpr std::int32_t MYBBS_MAXAGE = 2529000;

bool begins(const char* text, const char* with) { return !std::strncmp(text, with, std::strlen(with)); }

} // namespace

// Appends one line describing the session's current message to the log; a message type of 0 shows
// as "?", and a null or empty reason as "-".
void rejlog(const char* reason)
{
    const session_t* s = cursession();
    if (!s) return;
    char line[LOGLINE * 2];
    std::snprintf(line, sizeof line, "%c %-6s>%-8s@%.22s~%-6s$%-12s %s", s->msgtype ? s->msgtype : '?', s->from,
                  s->to, s->at, s->tilde, s->bid, reason && reason[0] ? reason : "-");
    tracefile("rejlog.vmr", line);
}

// Gate for both automatic mails, the notice and the acknowledgement. Sender and recipient come
// from the caller, but the message type is read from the session, so it must still describe the
// same message.
int autoreply_ok(const char* from, const char* to, const char* subject)
{
    const session_t* s = cursession();
    if (!s || !from || !to || !subject) return 0;
    // The notice built in add_unknown has a subject starting with "UNKNOWN", so it can't trigger
    // another notice in turn. The comparison is case-sensitive.
    for (const char* prefix : {"UNKNOWN", "HOLD", "CP ", "New cal"})
        if (begins(subject, prefix)) return 0;
    if (!validcall(from) || !strcasecmp(from, to)) return 0;
    if (s->msgtype != 'P' || !validcall(to)) return 0;
    // Without the knownbox hook this test is skipped and the reply is allowed.
    if (accept_hooks.knownbox && accept_hooks.knownbox(from)) return 0;
    return 1;
}

void add_unknown()
{
    setfuncname("add_unknown");
    const session_t* s = cursession();
    if (!s) return;
    // Only the mail depends on this test; the log entry below is written in either case.
    if (autoreply_ok(s->from, s->to, s->subject) && accept_hooks.genmail) {
        char line[SENDLINE], text[MAILTEXT];
        std::snprintf(line, sizeof line, "SP %s < %s UNKNOWN:%.30s", s->from, par.boxcall, s->subject);
        std::snprintf(text, sizeof text, "Your msg for %s @ %s $%s\ncould not be forwarded at %s.\n", s->to, s->at,
                      s->bid, par.boxcall);
        accept_hooks.genmail(line, text);
    }
    char entry[LOGLINE * 2];
    std::snprintf(entry, sizeof entry, "%6s: %-6s > %-8s @%-10s %.22s", s->usercall, s->from, s->origto, s->at,
                  s->subject);
    // Cuts the log entry to 80 characters; the buffer holds 160, so the index is in range even for
    // a full one.
    entry[LOGLINE] = 0;
    tracefile("unknown.vmr", entry);
}

void generate_ack(const char* from, const char* to, const char* subject)
{
    setfuncname("generate_ack");
    if (!accept_hooks.genmail || !autoreply_ok(from, to, subject)) return;
    char line[SENDLINE], text[MAILTEXT];
    std::snprintf(line, sizeof line, "SA %s < %s ACK:%.30s", from, par.boxcall, subject);
    std::snprintf(text, sizeof text, "%s @ %s acknowledged (%s)", to, par.boxadress, datestr(utctime(), 10));
    accept_hooks.genmail(line, text);
}

// Returns 1 when the message was addressed to "M" or "E" and is dealt with here, even if a hook is
// absent or the data was too old; 0 leaves it to the caller.
int save_em()
{
    setfuncname("save_em");
    session_t* s = cursession();
    // The length limit also guarantees that the copy below holds the whole subject.
    if (!s || !s->bid[0] || bidknown(s->bid) || std::strlen(s->subject) > EMSUBJECT) return 0;
    char subject[EMSUBJECT + 1];
    std::snprintf(subject, sizeof subject, "%.75s", s->subject);
    strupr_ascii(subject);
    if (!std::strcmp(s->to, "M")) {
        bidrein(s->bid, "E/M");
        char bbs[40];
        const char* rest = getword(subject, bbs, 39);
        // Without a number strtol gives 0, which the age test then rejects. With now at
        // 1000000000, a time of 998000000 is 2000000 old and passes, while 997000000 is 3000000
        // old and fails.
        const long when = std::strtol(rest, nullptr, 10);
        const std::int32_t now = utctime();
        if (bbs[0] && now - when < MYBBS_MAXAGE && accept_hooks.set_mybbs)
            accept_hooks.set_mybbs(s->from, bbs, std::int32_t(when), s->bid, "?", 0, nullptr);
        return 1;
    }
    if (!std::strcmp(s->to, "E")) {
        if (accept_hooks.remote_erase) accept_hooks.remote_erase(s->bid, s->from, subject, s->usercall, "THEBOX");
        return 1;
    }
    return 0;
}

} // namespace vm
