// read_top.cpp — the four fixed lines at the top of a mail file (header,
// forward line, read line, subject) with the positions where lines 2 and 3
// start, so that a change can be written over them in place.
#include "store/read.h"

#include "config/params.h"
#include "commands/session.h"
#include "kernel/task.h"

#include <cstring>
#include <strings.h>

namespace vm {

namespace {

// The line at the file position without its line end, cut to size - 1
// characters (the rest is skipped). -1 at the end of the file, else the
// length of the content kept.
int readcontent(FILE* f, char* buf, int size)
{
    int n = 0, c = 0;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (c != '\r' && n < size - 1) buf[n++] = char(c);
    }
    buf[n] = 0;
    return any ? n : -1;
}

} // namespace

int read_mailtop(FILE* f, mailtop& top_r)
{
    top_r = mailtop{};
    std::fseek(f, 0, SEEK_SET);
    if (readcontent(f, top_r.header, sizeof top_r.header) < 0) return 0;
    top_r.fwdpos = std::ftell(f);
    top_r.fwdlen = readcontent(f, top_r.fwd, sizeof top_r.fwd);
    if (top_r.fwdlen < 0) return 0;
    top_r.readpos = std::ftell(f);
    top_r.readlen = readcontent(f, top_r.readers, sizeof top_r.readers);
    if (top_r.readlen < 0) return 0;
    return readcontent(f, top_r.subject, sizeof top_r.subject) >= 0 ? 1 : 0;
}

int patch_at(FILE* f, long pos, const char* bytes, int len)
{
    if (!f || pos < 0 || len <= 0) return 0;
    if (std::fseek(f, pos, SEEK_SET)) return 0;
    if (std::fwrite(bytes, 1, std::size_t(len), f) != std::size_t(len)) return 0;
    return std::fflush(f) == 0 ? 1 : 0;
}

int in_board()
{
    const session_t* s = cursession();
    if (!s) return 0;
    const std::size_t n = std::strlen(par.infopath);
    return !strncasecmp(s->filename, par.infopath, n) && s->filename[n] == '/';
}

} // namespace vm
