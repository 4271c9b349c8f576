// writetext.cpp — the body of a message from the session's input into its
// mail file: line by line up to the end marker of the sender's kind, with a
// user's abort, the acknowledgement request, the content kind, an AutoBIN
// part or a sysop's attached file, and the R: header checks of a partner's
// message. A message that turns out broken (a loop, a bad 7PLUS file) is
// dropped by leaving its size 0.
#include "store/body.h"

#include "commands/cmdoptions.h"
#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/rline.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "store/accept.h"
#include "store/mailfile.h"
#include "users/userdb.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace vm {

namespace {

constexpr char CTRL_X = 24;
constexpr char CTRL_Z = 26;

struct reception {
    bool linestart = true;
    bool ack = false;
    bool fileopen = true;
    sevenplus_state sevenplus;
    rheader_state header;
};

// The whole line is `word` (any case), with or without its LF.
bool isline(const char* line, const char* word)
{
    const std::size_t n = std::strlen(word);
    return !strncasecmp(line, word, n) && (!line[n] || (line[n] == '\n' && !line[n + 1]));
}

bool is_import(const session_t* s) { return !std::strcmp(s->uplink, "Import"); }

bool noinput()
{
    const tcb* t = curtcb();
    return !t || t->inkind == IO_NONE;
}

// Offset of the end marker in the line, or -1.
int endmarker(const session_t* s, const char* line, bool linestart)
{
    int end = -1;
    auto take = [&](const char* at) {
        if (at && (end < 0 || at - line < end)) end = int(at - line);
    };
    take(std::strchr(line, CTRL_Z));
    if (is_import(s)) {
        if (linestart && (!std::strcmp(line, "nnnn") || !std::strcmp(line, "nnnn\n"))) take(line);
    } else if (!s->fwdmode) {
        if (linestart && isline(line, "/ex")) take(line);
        take(std::strstr(line, "nnnn\n"));
        take(std::strstr(line, "NNNN\n"));
        take(stristr(line, "***end\n"));
    }
    return end;
}

bool binary_allowed(const session_t* s)
{
    if (!s->fwdmode) return true;
    if (accept_hooks.binallowed) return accept_hooks.binallowed() != 0;
    return (s->options & optbit('D')) || ((s->options & optbit('B')) && s->msgtype == 'P');
}

void put_line(FILE* file, reception& r, const char* line)
{
    session_t* s = cursession();
    const std::size_t len = std::strlen(line);
    if (!len) return;
    puttext(file, line);
    s->msgsize += std::int32_t(len);
    timeout(s->fwdmode ? par.fwdtimeout : par.usrtimeout);
    r.linestart = line[len - 1] == '\n';
    if (r.linestart) ++s->pcfield;
}

// The end: a closing line feed, and the verdict on the whole message.
int finish(FILE* file, reception& r)
{
    session_t* s = cursession();
    if (r.fileopen) {
        if (!r.linestart) {
            puttext(file, "\n");
            ++s->pcfield;
            ++s->msgsize;
        }
        s_fclose(file);
    }
    if (s->fwdmode == 1) rheader_end(r.header);
    bool drop = r.header.loop;
    if (r.sevenplus.bad) {
        trace(0, "writetext", "bad7+ %s>%s $%s", s->from, s->to, s->bid);
        s->msgflags[3] = '6';
        if (!s->fwdmode) {
            putf("Sorry, this 7+ file is not correct!\n");
            drop = true;
        } else if (s->msgtype == 'B'
                   && (par.savebroken == 0 || (par.savebroken == 1 && !(s->options & optbit('B'))))) {
            rejlog("bad 7+");
            drop = true;
        }
    }
    if (drop) {
        s->msgsize = 0;
        s->pcfield = 0;
    } else if (r.header.count) {
        if (const char* addr = rline_addr(r.header.last)) {
            char home[40];
            std::snprintf(home, sizeof home, "%s", addr);
            mybbsquery(s->from, home, 1);
        }
    }
    return r.ack ? 1 : 0;
}

// An AutoBIN line at line start: 1 when the binary part ended the message.
int binary_line(FILE* file, reception& r, char* line)
{
    session_t* s = cursession();
    if (binary_allowed(s) && std::isdigit(static_cast<unsigned char>(line[5]))) {
        const long size = writebin(line, file);
        r.fileopen = false;
        s->msgsize = std::int32_t(size);
        s->msgflags[3] = 'B';
        if (!size && s->fwdmode == 1) rejlog("bin crc");
        return 1;
    }
    // the line moves one place on; a full buffer loses its last character
    const std::size_t len = std::strlen(line);
    const std::size_t keep = len < sizeof s->linebuf - 2 ? len : sizeof s->linebuf - 2;
    std::memmove(line + 1, line, keep);
    line[0] = ' ';
    line[keep + 1] = 0;
    return 0;
}

} // namespace

int writetext(FILE* file)
{
    setfuncname("writetext");
    session_t* s = cursession();
    if (!s || !file) {
        if (file) s_fclose(file);
        return 0;
    }
    s->eqfield = 0;
    s->msgsize = 0;
    s->pcfield = 0;
    s->msgflags[3] = '!';
    reception r;
    char* line = s->linebuf;
    for (;;) {
        wait_event(EV_SLICE);
        if (noinput() || !inputline(line, BODYLINE, 0)) break;
        if (char* cr = std::strchr(line, '\r')) {
            cr[0] = '\n';
            cr[1] = 0;
        }
        if (!s->fwdmode && (std::strchr(line, CTRL_X) || (r.linestart && isline(line, "/ab")))) {
            s->msgsize = 0;
            s->pcfield = 0;
            s_fclose(file);
            return 0;
        }
        if (r.linestart) {
            if (s->msgtype == 'P' && isline(line, "/ack")) r.ack = true;
            track7plus(r.sevenplus, line, s->msgflags[3]);
        }
        const int end = endmarker(s, line, r.linestart);
        if (end >= 0) {
            line[end] = 0;
            put_line(file, r, line);
            break;
        }
        if (r.linestart && !s->fwdmode && s->sysop && !std::strncmp(line, ".attach ", 8)
            && !attach(line, int(sizeof s->linebuf)))
            continue;
        if (r.linestart && !std::strncmp(line, "#BIN#", 5)) {
            if (binary_line(file, r, line)) break;
        } else if (r.linestart && !strncasecmp(line, "//e", 3)) {
            line[0] = '\\';
        }
        if (s->fwdmode == 2 && r.header.inheader) {
            if (r.linestart && !std::strncmp(line, "R:", 2)) continue;
            r.header.inheader = false;
        }
        if (s->fwdmode == 1 && r.linestart) rheader_line(r.header, line);
        put_line(file, r, line);
    }
    return finish(file, r);
}

} // namespace vm
