// read_mark.cpp — who has read a message: the readers' calls on line 3 of
// the mail file, and the "R" of the index record once the addressee has read
// his personal mail. Also who may change a message at all.
//
// Line 3 is 252 dots; a reader's call and a blank are written over the first
// run of 7 dots, so the line keeps its length and is changed in place.
#include "store/read.h"

#include "commands/session.h"
#include "kernel/sema.h"
#include "kernel/task.h"
#include "store/mailfile.h"

#include <cstring>

namespace vm {

namespace {

constexpr int RUN = 7;
constexpr int READMARK = 22;          // index byte: "R" read by the addressee

// Offset of the first run of 7 dots, -1 when the line is full.
int freerun(const char* line)
{
    const char* run = std::strstr(line, ".......");
    return run ? int(run - line) : -1;
}

bool own_mailbox(const session_t* s)
{
    return s->userboard && !std::strcmp(s->mailboard, s->usercall);
}

// Line 3 of the mail file: mark (undo 0) or clear (undo 1). 1 when changed.
int patch_readline(session_t* s, int undo)
{
    FILE* f = s_fopen(s->filename, "sr+b");
    if (!f) return 0;
    int changed = 0;
    mailtop top;
    if (read_mailtop(f, top)) {
        const char* line = top.readers;
        const int len = top.readlen;
        char readers[sizeof top.readers];
        std::snprintf(readers, sizeof readers, "%.*s", int(std::strcspn(line, ".")), line);
        if (!undo) {
            const int at = freerun(line);
            if (!line_has_call(readers, s->usercall) && at >= 0) {
                char mark[RUN + 1];
                const int n = std::snprintf(mark, sizeof mark, "%.6s ", s->usercall);
                changed = patch_at(f, top.readpos + at, mark, n);
            }
        } else if (std::strspn(line, ".") != std::size_t(len)) {
            char dots[sizeof top.readers];
            std::memset(dots, '.', std::size_t(len));
            changed = patch_at(f, top.readpos, dots, len);
        }
    }
    s_fclose(f);
    return changed;
}

} // namespace

int line_has_call(const char* line, const char* call)
{
    const std::size_t n = std::strlen(call);
    if (!n) return 0;
    for (const char* p = std::strstr(line, call); p; p = std::strstr(p + 1, call)) {
        const bool starts = p == line || p[-1] == ' ';
        const bool ends = p[n] == 0 || p[n] == ' ' || p[n] == '.';
        if (starts && ends) return 1;
    }
    return 0;
}

int mayalter()
{
    const session_t* s = cursession();
    if (!s) return 0;
    if (s->sysop || s->fwdmode == 1) return 1;
    return s->usercall[0] && (!std::strcmp(s->to, s->usercall) || !std::strcmp(s->from, s->usercall));
}

int markread(int undo)
{
    setfuncname("markread");
    session_t* s = cursession();
    if (!s || !s->filename[0]) return 0;
    if (undo && !mayalter()) return 0;
    // Clearing the whole read line drops other readers too: sysops only.
    int changed = (!undo || s->sysop) ? patch_readline(s, undo) : 0;
    if (own_mailbox(s) || (undo && s->sysop && s->userboard)) {
        if (!undo && own_mailbox(s)) {
            // Written every time: after UNREAD the call stays on line 3.
            record_patch(s->listpath, s->mailname, nullptr, READMARK, "R", 1);
            s->readflag = 1;
        } else if (undo && s->readflag) {
            changed |= record_patch(s->listpath, s->mailname, nullptr, READMARK, " ", 1) == 1;
            s->readflag = 0;
        }
    }
    return changed;
}

} // namespace vm
