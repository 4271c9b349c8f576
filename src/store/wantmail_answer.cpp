// wantmail_answer.cpp — what the sender hears when the store does not take a
// message: "NO", "REJ", "LATER" with the reason in upper case for a partner
// (through the forward line writer), "No, <reason>" for a user. An import
// file that is refused ends its import task.
#include "store/accept.h"

#include "commands/output.h"
#include "commands/session.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cstdio>
#include <cstring>

namespace vm {

namespace {

constexpr int ANSWERLINE = 100;

bool has(const char* reason) { return reason && reason[0]; }

bool task_is(const session_t* s, const char* name) { return !std::strcmp(s->uplink, name); }

void sendline(const char* line)
{
    if (accept_hooks.fwdline) accept_hooks.fwdline(line);
    else putf("%s\n", line);
}

// "WORD - REASON" or "WORD".
void partner_answer(const char* word, const char* reason)
{
    char line[ANSWERLINE];
    if (has(reason)) {
        std::snprintf(line, sizeof line, "%s - %s", word, reason);
        strupr_ascii(line);
    } else {
        std::snprintf(line, sizeof line, "%s", word);
    }
    sendline(line);
}

} // namespace

void putno(const char* reason)
{
    const session_t* s = cursession();
    if (!s) return;
    if (s->fwdmode) partner_answer("NO", reason);
    else if (has(reason)) putf("No, %s\n", reason);
    if (task_is(s, "Import")) trace(3, "putno", "bad import file, %s", has(reason) ? reason : "");
}

void putrej(const char* reason)
{
    const session_t* s = cursession();
    if (!s) return;
    partner_answer("REJ", reason);
    if (task_is(s, "Import")) trace(3, "putrej", "bad import file, %s", has(reason) ? reason : "");
}

void putlater(const char* reason)
{
    const session_t* s = cursession();
    if (!s) return;
    partner_answer("LATER", reason);
    if (task_is(s, "Import") || task_is(s, "Mailsv"))
        trace(3, "putlater", "failed to import, %s", has(reason) ? reason : "");
}

void putok()
{
    const session_t* s = cursession();
    if (s && s->fwdmode) sendline("OK");
}

void putanswer(char result, const char* reason)
{
    switch (result) {
    case 'K':
        putok();
        break;
    case '-':
        putno(reason);
        break;
    case 'R':
        putrej(reason);
        break;
    default:
        putlater(reason);
        break;
    }
}

} // namespace vm
