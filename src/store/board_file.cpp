// board_file.cpp — "bulletin.vmr": reading it into the board table and
// writing the table back (through "bulletin.$$$", keeping "bulletin.bak").
#include "store/board.h"

#include "kernel/callcheck.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vm {

namespace {

constexpr const char* TREEFILE = "bulletin.vmr";
constexpr const char* TREETEMP = "bulletin.$$$";
constexpr const char* TREEBAK = "bulletin.bak";
constexpr long MISSING = 65535;

// One line, its first BOARDLINELEN characters; the rest of a longer line is
// skipped so that it cannot pose as a line of its own. -1 at the end.
int readline(FILE* f, char (&line)[BOARDLINELEN + 1])
{
    int n = 0, c;
    while ((c = std::fgetc(f)) != EOF && c != '\n')
        if (n < BOARDLINELEN) line[n++] = char(c);
    line[n] = 0;
    return c == EOF && n == 0 ? -1 : n;
}

// The next run of digits behind *p (anything else skipped first), or MISSING.
long nextlife(const char*& p)
{
    while (*p && (*p < '0' || *p > '9')) ++p;
    if (!*p) return MISSING;
    long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v < 100000) v = v * 10 + (*p - '0');
    return v;
}

void clamp_lives(long& maxlife, long& minlife)
{
    if (maxlife >= 1000) maxlife = LIFEMAX;
    if (minlife >= 1000) minlife = LIFEMAX;
    if (maxlife == 0) maxlife = LIFEMAX;
    if (maxlife < minlife) minlife = maxlife;
}

// The board a line names, joined to the top-level part of the previous board
// for a line of level 1.
void fullname_of(const char* prev, int level, const char* name, char* out, unsigned outsize)
{
    const char* slash = std::strchr(prev, '/');
    const int keep = level ? int(slash ? slash - prev : std::strlen(prev)) : 0;
    if (keep) std::snprintf(out, outsize, "%.*s/%s", keep, prev, name);
    else std::snprintf(out, outsize, "%s", name);
}

// A name that a board line may carry, or a line to skip as corrupt.
bool usable_name(const char* name, int level)
{
    if (level >= 2 || !boardpart_ok(name)) {
        trace(2, "mbtreeload", "bulletin.vmr corrupt line: %s", name);
        return false;
    }
    return true;
}

// True when the leaf already selects a board (a call sign selects a mailbox).
bool known_leaf(const char* name)
{
    char call[BOARDPARTLEN + 1];
    std::snprintf(call, sizeof call, "%s", name);
    return !callcheck(call) && leafboard(name) > 0;
}

} // namespace

int mbtreeload()
{
    setfuncname("mbtreeload");
    FILE* f = s_fopen(TREEFILE, "srt");
    if (!f) return 0;
    char line[BOARDLINELEN + 1];
    char prev[BOARDNAMELEN + 1] = "";
    int taken = 0;
    while (readline(f, line) >= 0) {
        if (line[0] == ';') continue;
        strupr_ascii(line);
        int level = 0;
        while (line[level] == ' ') ++level;
        const char* p = line + level;
        const char* end = p;
        while (*end >= '!' && *end <= '~') ++end;
        char name[BOARDPARTLEN + 1];
        std::snprintf(name, sizeof name, "%.*s", int(end - p), p);
        if (!name[0]) continue;
        if (!usable_name(name, level)) continue;
        if (known_leaf(name)) continue;
        long maxlife = nextlife(end);
        long minlife = nextlife(end);
        clamp_lives(maxlife, minlife);
        char full[BOARDNAMELEN + BOARDPARTLEN + 3];
        fullname_of(prev, level, name, full, sizeof full);
        if (std::strlen(full) > unsigned(BOARDNAMELEN)) {
            trace(2, "mbtreeload", "path %s too long", full);
            continue;
        }
        if (boardcount >= MAXBOARDS) {
            trace(2, "mbtreeload", "too many directories");
            break;
        }
        if (addtree(full, int(minlife), int(maxlife)) < 0) break;
        std::memcpy(prev, full, std::strlen(full) + 1);
        ++taken;
    }
    s_fclose(f);
    return taken;
}

void mbtreesave()
{
    setfuncname("mbtreesave");
    sorttree();
    FILE* f = s_fopen(TREETEMP, "swt");
    if (!f) {
        const int e = errno;
        trace(2, "mbtreesave", "fopen %s errno=%d %s", TREETEMP, e, std::strerror(e));
        return;
    }
    bool ok = std::fputs("; Velomar Bulletin Listfile\n;\n", f) >= 0;
    for (int i = 0; ok && i < boardcount; ++i) {
        const board_t& b = boards[i];
        char indented[BOARDNAMELEN + 4] = "";
        for (const char* s = b.name; *s; ++s)
            if (*s == '/') std::strcat(indented, " ");
        std::strcat(indented, leafof(b));
        strlwr_ascii(indented);
        ok = std::fprintf(f, "%-10s%3d %3d\n", indented, b.maxlife, b.minlife) > 0;
    }
    if (ok) ok = std::fflush(f) == 0 && !std::ferror(f);
    if (!ok) {
        const int e = errno;
        trace(2, "mbtreesave", "write %s errno=%d %s", TREETEMP, e, std::strerror(e));
        s_fclose(f);
        s_erase(TREETEMP);
        return;
    }
    s_fclose(f);
    s_erase(TREEBAK);
    s_rename(TREEFILE, TREEBAK);
    if (s_rename(TREETEMP, TREEFILE) < 0) {
        const int e = errno;
        trace(2, "mbtreesave", "rename %s errno=%d %s", TREETEMP, e, std::strerror(e));
        s_rename(TREEBAK, TREEFILE);
    }
}

} // namespace vm
