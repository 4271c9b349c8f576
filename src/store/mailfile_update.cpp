// mailfile_update.cpp — rewriting the header of a stored mail file in place:
// the size, binary and lifetime items once the body is in, and the type and
// flags (in the mail file and in its index record). Only characters inside
// the fixed-width items change, so the file keeps its size.
#include "store/mailfile.h"

#include "commands/session.h"
#include "kernel/fileutil.h"
#include "kernel/numcode.h"
#include "kernel/sema.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cerrno>
#include <cstring>

namespace vm {

namespace {

constexpr int INDEX_TYPE = 61;        // type byte of an index record; flags follow

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Opens the current mail file for the rewrite and finds its header items.
FILE* openheader(const char* op, header_items& items_r)
{
    const session_t* s = cursession();
    FILE* f = s_fopen(s->filename, "sr+t");
    if (!f) {
        trace(3, op, "fopen %s errno=%d %s", s->filename, errno, std::strerror(errno));
        return nullptr;
    }
    char line[HEADERLINE + 64];
    if (!std::fgets(line, sizeof line, f) || !find_header_items(line, items_r)) {
        trace(2, op, "header %s", s->filename);
        s_fclose(f);
        return nullptr;
    }
    return f;
}

void putat(FILE* f, long pos, const char* text, std::size_t len)
{
    std::fseek(f, pos, SEEK_SET);
    std::fwrite(text, 1, len, f);
}

void indexflags(const session_t* s, const char (&flags)[6])
{
    if (!s->listpath[0]) {
        trace(2, "writemailflags", "no listpath %s %s %s", s->from, s->to, s->mailname);
        return;
    }
    FILE* f = s_fopen(s->listpath, "sr+b");
    if (!f) return;
    int found = 0;
    seek_fname(f, s->mailname, found, 1);
    if (found) {
        const long pos = std::ftell(f);
        putat(f, pos + INDEX_TYPE, flags, 6);
    }
    s_fclose(f);
}

} // namespace

void writelines()
{
    setfuncname("writelines");
    const session_t* s = cursession();
    if (!s) return;
    header_items at{};
    FILE* f = openheader("writelines", at);
    if (!f) return;
    char item[16];
    std::snprintf(item, sizeof item, "%s", dezasc(clamp(s->pcfield, 0, MAXPCFIELD), 2));
    std::snprintf(item + 2, sizeof item - 2, "%s", dezasc(packsize(std::uint32_t(s->msgsize)), 3));
    putat(f, at.size + 1, item, 5);
    std::snprintf(item, sizeof item, "%s", dezasc(std::uint32_t(s->eqfield), 3));
    putat(f, at.bin + 1, item, 3);
    std::snprintf(item, sizeof item, "%3.3d %3.3d", clamp(s->lifetime, 0, 999),
                  clamp(s->boardlife, 0, 999));
    putat(f, at.life + 1, item, 7);
    s_fclose(f);
}

void writemailflags()
{
    setfuncname("writemailflags");
    const session_t* s = cursession();
    if (!s) return;
    if (!s->filename[0]) {
        trace(2, "writemailflags", "no mailpath %s %s %s", s->from, s->to, s->mailname);
        return;
    }
    char flags[6];
    flags[0] = s->msgtype;
    std::memcpy(flags + 1, s->msgflags, 5);
    header_items at{};
    FILE* f = openheader("writemailflags", at);
    if (!f) return;
    putat(f, at.type + 1, flags, 6);
    s_fclose(f);
    indexflags(s, flags);
}

} // namespace vm
