// read_index.cpp — the board index as reading and changing see it: the
// current board, record n of its index, and the in-place change of a few
// bytes of one record, found by its mail file name.
//
// The index is never held open while a message is shown or changed: every
// access opens it, reads or writes one record at its exact position and
// closes it again, so other tasks may append meanwhile.
#include "store/read.h"

#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/callcheck.h"
#include "kernel/fileutil.h"
#include "kernel/fname.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "store/board.h"
#include "store/index.h"

#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace vm {

namespace {

constexpr int BOARDFIELD = 15;
constexpr int BOARDWIDTH = 8;
constexpr int NAMELEN = 7;

bool is_directory(const char* path)
{
    struct stat st{};
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The board field of a record equals `board` (its first word, 8 characters).
bool same_board(const char* rec, const char* board)
{
    char field[BOARDWIDTH + 1];
    int n = 0;
    for (; n < BOARDWIDTH && rec[BOARDFIELD + n] != ' '; ++n) field[n] = rec[BOARDFIELD + n];
    field[n] = 0;
    // A read mailbox has "R" in the field's last byte.
    if (n == BOARDWIDTH && std::strlen(board) < BOARDWIDTH && field[BOARDWIDTH - 1] == 'R')
        field[BOARDWIDTH - 1] = 0;
    return !strcasecmp(field, board);
}

// The record of `board` among the records named `name` around `pos`; -1 none.
long pick_board(FILE* f, long pos, const char* name, const char* board, long records)
{
    char rec[INDEXRECORD];
    auto named = [&](long p) {
        return p >= 0 && p < records * INDEXRECORD && std::fseek(f, p, SEEK_SET) == 0 &&
               std::fread(rec, 1, INDEXRECORD, f) == std::size_t(INDEXRECORD) &&
               fname_compare(rec, name) == 0;
    };
    long first = pos;
    while (named(first - INDEXRECORD)) first -= INDEXRECORD;
    for (long p = first; named(p); p += INDEXRECORD)
        if (same_board(rec, board)) return p;
    return -1;
}

long records_of(const char* path) { return filesize(path) / INDEXRECORD; }

} // namespace

void read_setpaths(const char* name)
{
    session_t* s = cursession();
    if (!s) return;
    std::snprintf(s->mailname, sizeof s->mailname, "%.7s", name);
    strupr_ascii(s->mailname);
    char lower[NAMELEN + 1];
    std::snprintf(lower, sizeof lower, "%.7s", s->mailname);
    strlwr_ascii(lower);
    xsnprintf(s->filename, sizeof s->filename, "%s/%s", s->boardpath, lower);
    xsnprintf(s->dirmask, sizeof s->dirmask, "%s/*.*", s->boardpath);
    xsnprintf(s->listpath, sizeof s->listpath, "%s/list.vmr", s->boardpath);
}

int read_openboard(const char* name)
{
    session_t* s = cursession();
    if (!s) return 0;
    char wanted[BOARDNAMELEN + 2];
    std::snprintf(wanted, sizeof wanted, "%.*s", BOARDNAMELEN, name && name[0] ? name : s->board);
    if (!wanted[0]) std::snprintf(wanted, sizeof wanted, "%s", s->usercall);
    strupr_ascii(wanted);
    const int number = selectboard(wanted, s->sysop);
    if (number == 0) {
        putm(35, wanted);
        return 0;
    }
    s->boardnum = std::int16_t(number > 0 ? number : 0);
    std::snprintf(s->board, sizeof s->board, "%.*s", int(sizeof s->board - 1), s->fullboard);
    xsnprintf(s->dirmask, sizeof s->dirmask, "%s/*.*", s->boardpath);
    xsnprintf(s->listpath, sizeof s->listpath, "%s/list.vmr", s->boardpath);
    if (is_directory(s->boardpath)) createdirlist(0);
    return 1;
}

long index_count(const char* listpath)
{
    return records_of(listpath);
}

int index_read(const char* listpath, long n, char* rec)
{
    if (n < 1) return 0;
    FILE* f = s_fopen(listpath, "srb");
    if (!f) return 0;
    int ok = std::fseek(f, (n - 1) * INDEXRECORD, SEEK_SET) == 0 &&
             std::fread(rec, 1, INDEXRECORD, f) == std::size_t(INDEXRECORD);
    s_fclose(f);
    rec[ok ? INDEXRECORD : 0] = 0;
    return ok ? 1 : 0;
}

int record_patch(const char* path, const char* name, const char* board, int at,
                 const char* bytes, int len)
{
    if (at < 0 || len <= 0 || at + len > INDEXRECORD - 2) return 0;
    FILE* f = s_fopen(path, "sr+b");
    if (!f) return -1;
    int found = 0;
    char rec[INDEXRECORD + 1] = {};
    seek_fname(f, name, found, 1, rec);
    long pos = found ? std::ftell(f) : -1;
    if (found && board && board[0]) pos = pick_board(f, pos, name, board, records_of(path));
    int done = 0;
    if (pos >= 0 && std::fseek(f, pos + at, SEEK_SET) == 0 &&
        std::fwrite(bytes, 1, std::size_t(len), f) == std::size_t(len) && std::fflush(f) == 0)
        done = 1;
    s_fclose(f);
    return done;
}

} // namespace vm
