// index_add.cpp — the indexer: reads the first four lines of one mail file,
// settles its BID with the BID database, and writes its index record (and,
// for a new bulletin, the check-list record). A mail file without a usable
// header cannot be listed or read, so the indexer deletes it.
#include "store/index.h"

#include "commands/session.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "store/bid.h"
#include "store/mailfile.h"

#include <cstring>
#include <strings.h>

namespace vm {

namespace {

constexpr unsigned CHECKBUSY_MS = 519;
constexpr int LINEROOM = READLINE + 8;

// Whether the first four lines of a mail file make a message that can be listed.
enum class mail_read { ok, unusable };

// The message's board field: the board short name (or mailbox call) of the
// current directory, else the addressee.
void board_of(const session_t* s, char (&board)[9]) {
    const char* name = s->mailboard[0] ? s->mailboard : s->to;
    const std::size_t n = strnlen(name, sizeof board - 1);
    std::memcpy(board, name, n);
    board[n] = 0;
    strupr_ascii(board);
}

// Reads and parses the header and lines 2 to 4 of the open mail file.
mail_read read_mail(FILE* f, session_t* s, int keeptype) {
    char line[LINEROOM];
    if (!index_readline(f, line, sizeof line)) return mail_read::unusable;
    char origto[sizeof s->origto];
    std::memcpy(origto, s->origto, sizeof origto);
    const char msgtype = s->msgtype;
    mbsend_parse(line, 0);
    std::memcpy(s->origto, origto, sizeof origto);
    if (keeptype) s->msgtype = msgtype;
    if (!index_readline(f, line, sizeof line)) return mail_read::unusable;
    s->markchar = line[0] == '*' ? line[1] : 0;
    if (!index_readline(f, line, sizeof line)) return mail_read::unusable;
    s->readflag = s->to[0] && std::strstr(line, s->to) ? 1 : 0;
    if (!index_readline(f, line, sizeof line)) return mail_read::unusable;
    std::snprintf(s->subject, sizeof s->subject, "%.*s", SUBJECTLEN, line);
    rtrim(s->subject);
    if (!s->to[0] || s->msgsize <= 0) return mail_read::unusable;
    return mail_read::ok;
}

// Settles the BID; false when the message is a copy of one already stored.
bool settle_bid(const session_t* s, const char* key, int tocheck, int bidmode) {
    if (!s->bid[0] || (!tocheck && !bidmode)) return true;
    const char* known = bidnewfilename(s->bid);
    if (!known) {
        bidrein(s->bid, key);
        return true;
    }
    // A reference to this very file, or none at all (a damaged chain), is no
    // other copy: deleting on it would lose the only one.
    const bool other = known[0] && strcasecmp(known, key) != 0;
    if (bidmode == 1) return !other;
    if (other) bidnewfilename(s->bid, key);
    return true;
}

// Appends to a check-list file, retrying while another task holds it.
FILE* open_checkfile(const char* path) {
    for (;;) {
        FILE* f = s_fopen(path, "sab");
        if (f) return f;
        const session_t* s = cursession();
        if (!s || !s->filebusy || wdelay(CHECKBUSY_MS)) return nullptr;
    }
}

} // namespace

int index_readline(FILE* f, char* buf, int size) {
    int n = 0, c = 0;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (n < size - 1) buf[n++] = char(c);
    }
    buf[n] = 0;
    cut_lineend(buf);
    return any ? 1 : 0;
}

int index_maskdir(const char* op, const char* mask, char* dir_r, unsigned size) {
    const char* star = std::strstr(mask, "*.*");
    if (!star) {
        trace(3, op, "mask %s", mask);
        dir_r[0] = 0;
        return -1;
    }
    int len = int(star - mask);
    if (len > 0 && (mask[len - 1] == '/' || mask[len - 1] == '\\')) --len;
    std::snprintf(dir_r, size, "%.*s", len, mask);
    return 0;
}

void checkappend(const char* record, long number) {
    FILE* f = open_checkfile("check.vmr");
    if (!f) {
        trace(2, "add_dirlist", "check open");
        return;
    }
    std::fwrite(record, 1, INDEXRECORD, f);
    s_fclose(f);
    f = open_checkfile("checknum.vmr");
    if (!f) {
        trace(2, "add_dirlist", "checknum open");
        return;
    }
    const std::uint32_t n = std::uint32_t(number);
    const unsigned char le[4] = {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16),
                                 std::uint8_t(n >> 24)};
    std::fwrite(le, 1, sizeof le, f);
    s_fclose(f);
}

long add_dirlist(const char* name, FILE* file, int tocheck, int bidmode, int keeptype) {
    setfuncname("add_dirlist");
    wait_event(EV_SLICE);
    session_t* s = cursession();
    if (!s || !name || std::strlen(name) != 7 || !file) return 0;
    char dir[sizeof s->dirmask];
    if (index_maskdir("add_dirlist", s->dirmask, dir, sizeof dir) < 0) return 0;
    xsnprintf(s->filename, sizeof s->filename, "%s/%s", dir, name);
    strlwr_ascii(s->filename);
    if (s_status(s->filename) >= 2) {
        trace(0, "add_dirlist", "sema_access");
        return 0;
    }
    FILE* f = s_fopen(s->filename, "srt");
    if (!f) {
        trace(1, "add_dirlist", "text open %s", s->filename);
        return 0;
    }
    const mail_read got = read_mail(f, s, keeptype);
    s_fclose(f);

    char upname[8];
    std::snprintf(upname, sizeof upname, "%s", name);
    strupr_ascii(upname);
    char board[9];
    board_of(s, board);
    char key[BIDFILELEN + 1];
    std::snprintf(key, sizeof key, "%s/%s", board, upname);
    if (got != mail_read::ok || !settle_bid(s, key, tocheck, bidmode)) {
        s_erase(s->filename);
        trace(2, "add_dirlist", "%s>%s $%s", s->from, board, s->bid);
        return 0;
    }

    index_t r;
    index_make(upname, board, r);
    char rec[INDEXRECORD];
    index_encode(r, rec);
    if (std::fwrite(rec, 1, sizeof rec, file) != sizeof rec || std::fflush(file) != 0) {
        trace(2, "add_dirlist", "write %s", upname);
        return 0;
    }
    const long number = std::ftell(file) / INDEXRECORD;
    if (tocheck && !s->userboard) checkappend(rec, number);
    return number;
}

} // namespace vm
