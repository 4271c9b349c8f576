// listing_outstanding.cpp — DIR OUTSTANDING: the messages waiting in the
// forward queues of the partners ("fwd/u_" + call + ".vmr" personal mail,
// "fwd/i_" + call + ".vmr" bulletins). A queue line is "dir/name size
// [release]"; a line beginning with a blank has been sent or withdrawn.
#include "commands/listing.h"

#include "commands/cmdoptions.h"
#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/callcheck.h"
#include "kernel/fileutil.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "store/board.h"
#include "store/mailfile.h"

#include <cctype>
#include <initializer_list>
#include <cstring>
#include <strings.h>

namespace vm {

namespace {

// Lists queued mail by partner. diroutstanding picks one partner or walks them all,
// listoutstanding turns a call into its one or two queue files, and listqueue reads each file line
// by line. For each entry mailpath finds the mail file and loadentry puts its header into the
// session, which is where listline has to find everything beyond the number and name it is given.
// The session also carries the number range, so one listing at a time uses these fields. A stop
// request travels back up through the return values and ends the whole walk.
constexpr int QUEUELINE = 300;
constexpr int PARTNERWORD = 6;

// The path of a queue entry's mail file ("board/name" or "call/name"),
// or false when the file is not there.
bool mailpath(const char* entry, char* path, unsigned size, char (&name_r)[8])
{
    const char* slash = std::strrchr(entry, '/');
    // Names are exactly seven characters, which with the final NUL fills name_r.
    if (!slash || std::strlen(slash + 1) != 7) return false;
    std::snprintf(name_r, sizeof name_r, "%s", slash + 1);
    char dir[BOARDNAMELEN + 1];
    std::snprintf(dir, sizeof dir, "%.*s", int(slash - entry), entry);
    strupr_ascii(dir);
    // The check runs on a copy, so dir stays intact for building the path whatever callcheck does
    // to its argument.
    char probe[BOARDNAMELEN + 1];
    std::snprintf(probe, sizeof probe, "%s", dir);
    char base[80];
    if (callcheck(probe)) {
        std::snprintf(base, sizeof base, "%s/%s", par.userpath, dir);
    } else {
        // Only the last part selects the board: "ibm/soft/1234567" gives dir "IBM/SOFT" and looks
        // up "SOFT".
        const char* leaf = std::strrchr(dir, '/');
        const board_t* b = boardentry(leafboard(leaf ? leaf + 1 : dir));
        if (!b || boardpath_of(b->name, base, sizeof base) < 0) return false;
    }
    std::snprintf(path, size, "%s/%s", base, name_r);
    strlwr_ascii(path);
    return filetime(path) != 0;
}

// Loads an entry's mail file as the current message; false when it is
// erased or unreadable.
bool loadentry(session_t* s, const char* path)
{
    std::snprintf(s->filename, sizeof s->filename, "%s", path);
    FILE* f = s_fopen(path, "srt");
    if (!f) return false;
    char line[QUEUELINE];
    bool ok = std::fgets(line, sizeof line, f) != nullptr;
    if (ok) {
        cut_lineend(line);
        mbsend_parse(line, 0);
    }
    for (int n = 2; ok && n <= 4; ++n) {
        ok = std::fgets(line, sizeof line, f) != nullptr;
        if (!ok) break;
        cut_lineend(line);
        if (n == 2 && line[0] == '*') ok = false;
        if (n == 4) {
            rtrim(line);
            std::snprintf(s->subject, sizeof s->subject, "%.*s", int(sizeof s->subject - 1), line);
        }
    }
    s_fclose(f);
    if (!ok) return false;
    // Goes through a local buffer because callpart may return a pointer into s->at, and snprintf
    // must not read from the buffer it writes.
    char at[sizeof s->at];
    std::snprintf(at, sizeof at, "%s", callpart(s->at));
    std::snprintf(s->at, sizeof s->at, "%s", at);
    // Relies on listqueue having set s->mailboard for this entry beforehand.
    std::snprintf(s->to, sizeof s->to, "%.8s", s->mailboard);
    return true;
}

// One queue file; false after a stop request.
bool listqueue(session_t* s, const char* call, const char* path, bool& headed)
{
    FILE* f = s_fopen(path, "srt");
    // A missing queue file counts as an empty queue, not as a stop, so the caller goes on.
    if (!f) return true;
    s->options = letters_mask("ABDEFKMUWY");
    s->readflag = 0;
    char line[QUEUELINE];
    long number = 0;
    bool going = true;
    while (going && std::fgets(line, sizeof line, f)) {
        // Drops the tail of an overlong line; otherwise the next fgets would take it for another
        // entry.
        if (!std::strchr(line, '\n') && !std::feof(f)) {
            int c;
            while ((c = std::fgetc(f)) != EOF && c != '\n') {}
        }
        wait_event(EV_SLICE);
        if (stoptest()) going = false;
        if (static_cast<unsigned char>(line[0]) <= ' ') continue;
        // Counted before the range test and the file checks, so a number belongs to the queue
        // position: if the second of three waiting entries has lost its file, 1 and 3 are shown.
        // Each queue file starts again at 1.
        ++number;
        // A rangefrom of 0 leaves the start open, a rangeto of -1 the end.
        if ((s->rangefrom && number < s->rangefrom) || (s->rangeto != -1 && number > s->rangeto))
            continue;
        char entry[QUEUELINE];
        getword(line, entry, QUEUELINE - 1);
        char mail[sizeof s->filename], name[8];
        if (!mailpath(entry, mail, sizeof mail, name)) continue;
        // The entry's directory names the board (its last part) or mailbox.
        char dir[QUEUELINE];
        // The slash is certain to exist here, since mailpath has accepted the entry.
        std::snprintf(dir, sizeof dir, "%.*s", int(std::strrchr(entry, '/') - entry), entry);
        const char* leaf = std::strrchr(dir, '/');
        std::snprintf(s->mailboard, sizeof s->mailboard, "%.8s", leaf ? leaf + 1 : dir);
        strupr_ascii(s->mailboard);
        if (!loadentry(s, mail)) continue;
        // The heading waits for the first message that can be shown, and the caller's flag spans
        // both queues, so a partner gets it at most once.
        if (!headed) {
            putm(246, call);
            headed = true;
        }
        listline(number, name);
    }
    s_fclose(f);
    return going;
}

} // namespace

// Returns 1 when done, 0 after a stop or without a session or call, and -1 for "DUMMY". A kind
// other than U or I, including 0, lists both queues.
int listoutstanding(const char* call, char kind)
{
    setfuncname("listoutstanding");
    session_t* s = cursession();
    if (!s || !call) return 0;
    if (!strcasecmp(call, "DUMMY")) return -1;
    const char k = char(std::toupper(static_cast<unsigned char>(kind)));
    bool headed = false;
    for (const char* prefix : {"u_", "i_"}) {
        if ((k == 'U' && prefix[0] != 'u') || (k == 'I' && prefix[0] != 'i')) continue;
        char path[40];
        std::snprintf(path, sizeof path, "fwd/%s%s.vmr", prefix, call);
        strlwr_ascii(path);
        if (!listqueue(s, call, path, headed)) return 0;
    }
    return 1;
}

void diroutstanding(char* args)
{
    setfuncname("diroutstanding");
    session_t* s = cursession();
    if (!s) return;
    scanrange(args);
    char word[PARTNERWORD + 2];
    getword(args ? args : "", word, PARTNERWORD + 1);
    strupr_ascii(word);
    const std::size_t n = std::strlen(word);
    // Two or more characters are taken as a partner call; a shorter word falls through to the walk
    // over all partners, where its letter, if any, serves as the kind.
    if (n >= 2) {
        bool partner = false;
        for (int i = 0; listing_hooks.partner && !partner; ++i) {
            const char* p = listing_hooks.partner(i);
            if (!p) break;
            partner = !strcasecmp(p, word);
        }
        if (!partner) putf("Syntax: DIR OUTSTANDING <adjacent bbs call>\n");
        else listoutstanding(word, 0);
        return;
    }
    for (int i = 0; listing_hooks.partner; ++i) {
        const char* p = listing_hooks.partner(i);
        if (!p) break;
        char call[PARTNERWORD + 2];
        std::snprintf(call, sizeof call, "%s", p);
        // Only 0 ends the walk; the -1 for "DUMMY" just moves on to the next partner.
        if (listoutstanding(call, word[0]) == 0) break;
    }
}

} // namespace vm
