// mailfile_name.cpp — where a new mail file goes (its board directory, its
// time-coded name) and the 80-byte record that heads a binary part.
#include "store/mailfile.h"

#include "commands/session.h"
#include "kernel/fname.h"
#include "kernel/task.h"
#include "kernel/strutil.h"
#include "kernel/trace.h"

#include <cstring>
#include <sys/stat.h>

namespace vm {

namespace {

// A name left by an earlier run in the same 4 seconds must not be overwritten.
constexpr int NAMETRIES = 40;

bool exists(const char* path)
{
    struct stat st{};
    return ::stat(path, &st) == 0;
}

// False when the joined text was cut: snprintf returns the length it wanted, and a length of N
// already lacks room for the NUL.
template <std::size_t N>
bool put(char (&out)[N], const char* a, const char* b)
{
    const int n = std::snprintf(out, N, "%s%s", a, b);
    return n >= 0 && std::size_t(n) < N;
}

} // namespace

// mailname and filename change only on success; dirmask and listpath are already rewritten when
// the search for a name fails.
int newmailpath()
{
    session_t* s = cursession();
    if (!s) return 0;
    char dir[sizeof s->boardpath];
    std::snprintf(dir, sizeof dir, "%s", s->boardpath);
    strlwr_ascii(dir);
    if (!dir[0] || !put(s->dirmask, dir, "/*.*") || !put(s->listpath, dir, "/list.vmr")) {
        trace(3, "savemail", "mask %s", dir);
        return 0;
    }
    for (int i = 0; i < NAMETRIES; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "%s", newfname());
        strlwr_ascii(name);
        char path[sizeof s->filename];
        // Tested before exists(), since a cut path would ask about another file.
        if (std::snprintf(path, sizeof path, "%s/%s", dir, name) >= int(sizeof path)) {
            trace(3, "savemail", "mask %s", s->dirmask);
            return 0;
        }
        if (exists(path)) continue;
        std::snprintf(s->mailname, sizeof s->mailname, "%s", name);
        std::snprintf(s->filename, sizeof s->filename, "%s", path);
        return 1;
    }
    trace(2, "savemail", "no free name in %s", dir);
    return 0;
}

void binrecord(const char* line, std::uint8_t (&out)[BINRECORD])
{
    std::memset(out, 0, sizeof out);
    std::size_t n = line ? std::strlen(line) : 0;
    while (n && (line[n - 1] == '\n' || line[n - 1] == '\r')) --n;
    // Keeps the last of the 80 bytes free for the LF: "#BIN#100" puts it at index 8 with zeros
    // from 9 to 79, and a line of 90 characters keeps 79.
    if (n > BINRECORD - 1) n = BINRECORD - 1;
    std::memcpy(out, line, n);
    out[n] = '\n';
}

int binrecord_line(const std::uint8_t (&in)[BINRECORD], char* line_r)
{
    line_r[0] = 0;
    if (std::memcmp(in, "#BIN#", 5) != 0) return 0;
    int n = 0;
    // Ends at the LF, a zero byte or 79 characters, so a record without an LF still leaves room
    // for the NUL in line_r.
    while (n < BINRECORD - 1 && in[n] && in[n] != '\n') {
        line_r[n] = char(in[n]);
        ++n;
    }
    line_r[n] = 0;
    return 1;
}

} // namespace vm
