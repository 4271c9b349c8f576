// grep.cpp — the matching lines of a text file (GREP, TGREP, the file
// viewers' search).
//
// Lines are read up to 257 characters (the rest of a longer line is skipped)
// and matched with their line feed, so "$" marks a line's end; a CR before
// the line feed is dropped, as the text-mode reading of the box's files has
// always done.
#include "store/grep.h"

#include "commands/cmdoptions.h"
#include "commands/cmdtable.h"
#include "commands/dispatch.h"
#include "commands/output.h"
#include "commands/session.h"
#include "kernel/callcheck.h"
#include "kernel/memory.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "store/pattern.h"

#include <cstdio>
#include <cstring>

namespace vm {

namespace {

constexpr unsigned GREPBUF = 16384;   // stream buffer: big files are read in few calls
constexpr int YIELDLINES = 50;

// The open file of a search, closed on every way out (a killed task too),
// before the stream buffer it was given is freed.
class grepfile {
public:
    grepfile(const char* path, void* buffer) : _f(s_fopen(path, "srt")) {
        if (_f && buffer) std::setvbuf(_f, static_cast<char*>(buffer), _IOFBF, GREPBUF);
    }
    ~grepfile() {
        if (_f) s_fclose(_f);
    }
    grepfile(const grepfile&) = delete;
    grepfile& operator=(const grepfile&) = delete;
    FILE* get() const { return _f; }

private:
    FILE* _f;
};

// The next line into buf with its line feed (none on an unterminated last
// line); 0 at the end of the file.
int readline(FILE* f, char (&buf)[GREPLINE + 3])
{
    if (!std::fgets(buf, GREPLINE + 2, f)) return 0;
    std::size_t n = std::strlen(buf);
    bool lf = n > 0 && buf[n - 1] == '\n';
    if (lf) {
        --n;
    } else if (n > GREPLINE) {
        int c;
        while ((c = std::getc(f)) != EOF && c != '\n') {}
        lf = c == '\n';
    }
    if (n > GREPLINE) n = GREPLINE;
    if (n > 0 && buf[n - 1] == '\r') --n;
    if (lf) buf[n++] = '\n';
    buf[n] = 0;
    return 1;
}

void printline(int number, const char* line, std::uint32_t options)
{
    if (options & RX_N) putf("%d:", number);
    putstr(line);
    const std::size_t n = std::strlen(line);
    if (n == 0 || line[n - 1] != '\n') putstr("\n");
}

// The viewers pass their options complete (I already set unless removed).
int viewer_grep(const char* file, const char* pattern, std::uint32_t options)
{
    return grep(file, pattern, options | RX_ASGIVEN);
}

// The command's options: the letters given, I unless removed.
std::uint32_t commandoptions(char* args)
{
    session_t* s = cursession();
    if (!s) return RX_I;
    scanoptions(args);
    s->options = s->optset | (RX_I & s->optkeep);
    return s->options | RX_ASGIVEN;
}

// The next word of p into buf (at most max characters, the rest dropped); a
// word starting with a double quote runs to the closing one, quotes kept.
// Returns the text behind the word.
char* nextword(char* p, char* buf, int max)
{
    while (*p == ' ') ++p;
    char* end = p;
    if (*end == '"') {
        ++end;
        while (*end && *end != '"') ++end;
        if (*end) ++end;
    }
    while (*end && *end != ' ') ++end;
    const int len = int(end - p);
    std::snprintf(buf, std::size_t(max) + 1, "%.*s", len < max ? len : max, p);
    return end;
}

// The forward trace of a partner; 0 when the word is no call sign (it must
// not lead the name out of "trace").
int tracefile_of(const char* word, char (&path)[40])
{
    char call[8];
    if (std::strlen(word) > 6) return 0;
    std::snprintf(call, sizeof call, "%s", word);
    for (const char* c = call; *c; ++c)
        if (!((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9')))
            return 0;
    if (!callcheck(call)) return 0;
    std::snprintf(path, sizeof path, "trace/t_%s.vmr", strlwr_ascii(call));
    return 1;
}

} // namespace

int grep(const char* file, const char* pattern, std::uint32_t options)
{
    setfuncname("grep");
    regex_t rx;
    regex_init(rx, options);
    if (!regex_compile(rx, pattern)) {
        putm(303);
        return -1;
    }
    t_block buffer(GREPBUF, "grep");
    grepfile in(file, buffer.get());
    if (!in.get()) {
        putm(172, file);
        return -1;
    }
    const bool invert = (rx.options & RX_V) != 0;
    char line[GREPLINE + 3];
    int number = 0;
    int count = 0;
    while (readline(in.get(), line)) {
        ++number;
        if ((regex_match(rx, line) != 0) != invert) {
            ++count;
            if (!(rx.options & RX_C)) printline(number, line, rx.options);
        }
        if (number % YIELDLINES == 0) {
            wait_event(EV_SLICE);
            if (stoptest()) break;
        }
    }
    if ((rx.options & RX_C) && !(rx.options & RX_X)) putm(302, count);
    return count;
}

void mbgrep(char* args)
{
    setfuncname("mbgrep");
    const std::uint32_t options = commandoptions(args);
    char pattern[GREPPATTERN + 1];
    char file[80];
    char* rest = nextword(args, pattern, GREPPATTERN);
    nextword(rest, file, int(sizeof file) - 1);
    if (!pattern[0] || !file[0]) {
        putf("Syntax: GREP <pattern> <file>\n");
        return;
    }
    grep(file, pattern, options);
}

void mbtgrep(char* args)
{
    setfuncname("mbtgrep");
    const std::uint32_t options = commandoptions(args);
    char first[GREPPATTERN + 1];
    char second[GREPPATTERN + 1];
    char* rest = nextword(args, first, GREPPATTERN);
    nextword(rest, second, GREPPATTERN);
    const char* bbs = second[0] ? second : first;
    char path[40];
    if (!first[0] || !tracefile_of(bbs, path)) {
        putf("Syntax: TGREP [pattern] <fwd-bbs>\n");
        return;
    }
    if (second[0]) {
        grep(path, first, options);
    } else {
        char none[1] = "";
        viewfile(path, none);
    }
}

void install_grep()
{
    cmdhooks.grep = viewer_grep;
}

} // namespace vm
