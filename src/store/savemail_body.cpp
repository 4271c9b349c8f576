// savemail_body.cpp — the store's own body receiver while the full one (7PLUS,
// AutoBIN, R: header checks) is not there: lines from the session's input up
// to the end marker, with the abort a user can give.
#include "store/store_hooks.h"

#include "commands/output.h"
#include "commands/session.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "store/mailfile.h"

#include <cstring>
#include <strings.h>

namespace vm {

namespace {

// Copies the message body from the session's input into the open mail file until an end marker, an
// abort or the end of input. Which markers count depends on whether a user, the import task or a
// forwarding partner is sending. Size and line count are kept in the session as the text is
// written, and a size of 0 tells savemail to erase the file. The file is closed on every way out.
constexpr int BODYLINE = 299;         // characters of one input line (linebuf holds 300)
constexpr char CTRL_X = 24;
constexpr char CTRL_Z = 26;

bool isline(const char* line, const char* word)
{
    const std::size_t n = std::strlen(word);
    // The word must fill the line, with at most a newline after it: "/ex\n" matches, "/exit" does
    // not.
    return !strncasecmp(line, word, n) && (!line[n] || (line[n] == '\n' && !line[n + 1]));
}

// Offset of the end marker in the line, or -1.
int endmarker(const char* line, bool linestart, bool user, bool import)
{
    int end = -1;
    auto take = [&](const char* at) {
        // Keeps the leftmost marker, so text before it on the same line survives: "abc nnnn\n"
        // gives 4 and "abc " is stored.
        if (at && (end < 0 || at - line < end)) end = int(at - line);
    };
    take(std::strchr(line, CTRL_Z));
    if (import) {
        // isline ignores case; the second comparison admits lower case only.
        if (linestart && isline(line, "nnnn") && !std::strncmp(line, "nnnn", 4)) take(line);
    } else if (user) {
        if (linestart && isline(line, "/ex")) take(line);
        take(std::strstr(line, "nnnn\n"));
        take(std::strstr(line, "NNNN\n"));
        take(stristr(line, "***end\n"));
    }
    return end;
}

bool noinput()
{
    const tcb* t = curtcb();
    return !t || t->inkind == IO_NONE;
}

} // namespace

int store_writetext(FILE* file)
{
    setfuncname("writetext");
    session_t* s = cursession();
    if (!s) {
        if (file) s_fclose(file);
        return 0;
    }
    s->eqfield = 0;
    s->msgsize = 0;
    s->pcfield = 0;
    s->msgflags[3] = '!';
    const bool user = s->fwdmode == 0;
    const bool import = !std::strcmp(s->uplink, "Import");
    bool linestart = true, ack = false;
    char* line = s->linebuf;
    for (;;) {
        wait_event(EV_SLICE);
        if (noinput() || !inputline(line, BODYLINE, 0)) break;
        if (char* cr = std::strchr(line, '\r')) {
            cr[0] = '\n';
            cr[1] = 0;
        }
        // Tested before the end marker, so a user's line holding both Ctrl-X and Ctrl-Z abandons
        // the message.
        if (user && !import && (std::strchr(line, CTRL_X) || (linestart && isline(line, "/ab")))) {
            s->msgsize = 0;
            s->pcfield = 0;
            s_fclose(file);
            return 0;
        }
        // The line only sets the flag and remains part of the stored text.
        if (linestart && s->msgtype == 'P' && isline(line, "/ack")) ack = true;
        const int end = endmarker(line, linestart, user, import);
        if (end >= 0) line[end] = 0;
        else if (linestart && !strncasecmp(line, "//e", 3)) line[0] = '\\';
        const std::size_t len = std::strlen(line);
        if (len) {
            puttext(file, line);
            s->msgsize += std::int32_t(len);
            // A piece without a newline leaves the line open, so "/ex" at the start of the next
            // piece is plain text.
            linestart = line[len - 1] == '\n';
            if (linestart) ++s->pcfield;
        }
        if (end >= 0) break;
    }
    // Closes a last line cut by a marker: "abc " becomes 5 bytes and one line.
    if (!linestart) {
        puttext(file, "\n");
        ++s->pcfield;
        ++s->msgsize;
    }
    s_fclose(file);
    return ack ? 1 : 0;
}

} // namespace vm
