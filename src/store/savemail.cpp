// savemail.cpp — creating, filling and indexing the mail file of the current
// message, then telling everyone who needs to know: the forward queues, the
// user, the board's newest time, the user counters, the addressee.
//
// The file is opened write-locked with the delete-at-task-end option, so a
// session that breaks off in the middle of its message leaves no file behind.
#include "store/mailfile.h"

#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/callcheck.h"
#include "kernel/sema.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "store/board.h"
#include "store/index.h"
#include "store/store_hooks.h"
#include "users/userdb.h"

#include <cerrno>
#include <cstring>
#include <strings.h>

namespace vm {

namespace {

constexpr long KBYTES_FROM = 999999;

bool frontend_quiet(const session_t* s)
{
    return !std::strcmp(s->uplink, "SMTP") || !std::strcmp(s->uplink, "NNTP");
}

bool iscall(const char* text)
{
    char probe[10];
    std::snprintf(probe, sizeof probe, "%s", text);
    return probe[0] && callcheck(probe);
}

bool known(const char* call)
{
    if (!iscall(call)) return false;
    user_t u{};
    return loaduser(call, &u, 0) == 1;
}

void run_filter(session_t* s)
{
    if (!s->msgsize || !strcasecmp(par.m_filter, "off") || !par.m_filter[0]) return;
    const int rc = m_filter();
    if (rc == 1) {
        s->msgsize = 0;
    } else if (rc == 2) {
        s->msgflags[0] = 'M';
        if (store_hooks.add_hold) store_hooks.add_hold("m_filter", 0);
    }
}

void report_stored(const session_t* s, long number)
{
    if (s->fwdmode) return;
    if (s->eqfield) {
        if (s->msgsize > KBYTES_FROM) putf("%ld kBytes, ", long(s->msgsize) / 1024);
        else putf("%ld Bytes, ", long(s->msgsize));
    }
    if (frontend_quiet(s)) return;
    putm(7, int(s->pcfield), s->fullboard);
    if (s->at[0]) putf(" @ %s", s->at);
    putf(" (%lu) ", static_cast<unsigned long>(number));
    putm(8);
}

void notify(session_t* s, long number, int route, int ack)
{
    if (s->userboard) {
        // a mailbox is no board of the table
    } else if (const int n = findboard(s->fullboard)) {
        if (board_t* b = boardentry(n)) b->newest = utctime();
    }
    if (known(s->mailboard) && known(s->from)) {
        countmailrcvd(s->mailboard);
        countmailsent(s->from);
        // the session's copy is written back at logout and must not undo the count
        if (!std::strcmp(s->user.call, s->from)) ++s->user.mailsent;
        if (!std::strcmp(s->user.call, s->mailboard)) ++s->user.mailrcvd;
    }
    const bool here = route == 2;
    if (here && s->userboard) {
        char text[40];
        std::snprintf(text, sizeof text, "%s %lu", s->from, static_cast<unsigned long>(number));
        mbtalk("SYSTEM", s->to, text);
        if (store_hooks.userforward) store_hooks.userforward(s->to);
    }
    ++s->rxmsgs;
    if (here && ack && store_hooks.generate_ack) store_hooks.generate_ack(s->from, s->to, s->subject);
    if (store_hooks.wpscan) store_hooks.wpscan();
    if (here && !std::strcmp(s->to, "T") && par.tellmode == 2 && store_hooks.tellresp)
        store_hooks.tellresp();
    if (here && !std::strcmp(s->to, "PING") && store_hooks.pingresp) store_hooks.pingresp();
}

} // namespace

long savemail()
{
    setfuncname("savemail");
    session_t* s = cursession();
    if (!s) return 0;
    const int route = call_weiterleiten(1, s->origto);
    if (!newmailpath()) return 0;
    FILE* f = s_fopen(s->filename, "lw+t");
    if (!f) {
        trace(3, "savemail", "fopen %s errno=%d %s", s->filename, errno, std::strerror(errno));
        return 0;
    }
    s_fsetopt(f, 1);
    writeheader(f, 0);
    wait_event(EV_YIELD);
    const int ack = call_writetext(f);
    wait_event(EV_YIELD);
    writelines();
    wait_event(EV_YIELD);
    run_filter(s);
    long number = 0;
    if (s->msgsize) {
        if (!route && s->at[0] && store_hooks.add_unknown) store_hooks.add_unknown();
        // indexing reads the header back, where a hold set above is not written yet
        char flags[sizeof s->msgflags];
        std::memcpy(flags, s->msgflags, sizeof flags);
        number = appenddirlist(1);
        std::memcpy(s->msgflags, flags, sizeof flags);
    }
    if (!number) {
        s_erase(s->filename);
        if (!s->fwdmode) putm(10);
        return 0;
    }
    if (store_hooks.add_fwdfile)
        store_hooks.add_fwdfile(s->usercall, store_hooks.fwddelay ? store_hooks.fwddelay() : 0, 0);
    writemailflags();
    report_stored(s, number);
    notify(s, number, route, ack);
    return number;
}

} // namespace vm
