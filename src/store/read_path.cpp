// read_path.cpp — the part of a shown message between its subject and its
// text: the R: lines of the boxes it passed (in full, as a path, or only the
// first box) and the address block ("From:", "To:", "X-Info:" ...).
#include "store/read.h"

#include "commands/cmdoptions.h"
#include "commands/output.h"
#include "commands/session.h"
#include "kernel/rline.h"
#include "kernel/task.h"
#include "store/index.h"

#include <cstring>
#include <strings.h>

namespace vm {

namespace {

// Prints what precedes the text of a message, reading from the current file position. R: lines
// come first and, as the session's options say, are shown whole, gathered into one path line or
// reduced to the last of them; the address block follows. The end of the block is known only once
// a line too many has been read, so the file is set back to that line for whoever reads the text
// next.
constexpr int PATHWIDTH = 64;
constexpr int SENTWIDTH = 73;
constexpr int ADDRPART = 39;

void putline(const char* text)
{
    putstr(text);
    putstr("\n");
}

bool opt(const session_t* s, char c) { return (s->options & optbit(c)) != 0; }

bool starts_nocase(const char* line, const char* word)
{
    return !strncasecmp(line, word, std::strlen(word));
}

bool starts_exact(const char* line, const char* word)
{
    return !std::strncmp(line, word, std::strlen(word));
}

bool blank_line(const char* line)
{
    // Control characters count as blank too; without the cast, bytes above 127 could turn negative
    // and pass as blank.
    for (; *line; ++line)
        if (static_cast<unsigned char>(*line) > ' ') return false;
    return true;
}

// Address-block lines that are taken as they are, wherever they stand in it.
bool fixed_item(const char* line)
{
    static const char* const exact[] = {"Date:", "BID:", "X-Transfer", "X-Received", "X-Info:",
                                        "X-Flags:", "X-BID:", "X-Old-MID:", "X-Originally:",
                                        "X-Original-Date:", nullptr};
    // Case is ignored for these two only; the table wants its exact spelling, so "date:" does not
    // match.
    if (starts_nocase(line, "reply-to") || starts_nocase(line, "transfer")) return true;
    for (const char* const* e = exact; *e; ++e)
        if (starts_exact(line, *e)) return true;
    return false;
}

// The path of the R: lines: "Path: A<B<C", broken once a line passes 64 characters.
class pathline {
public:
    void add(const char* line)
    {
        const char* addr = rline_addr(line);
        if (!addr) return;
        char part[ADDRPART + 1];
        std::snprintf(part, sizeof part, "%s", addr);
        // Only the part before the first dot is shown: "ABC.DEF.EU" gives "ABC".
        if (char* dot = std::strchr(part, '.')) *dot = 0;
        if (_count++) append("<");
        // Tested before the part is added, so a line may pass 64: at 60, "<" and six characters
        // make 67, and the break comes after the next "<".
        if (_linelen > PATHWIDTH) {
            append("\n      ");
            _linelen = 6;
        }
        append(part);
    }
    void print() const
    {
        if (!_count) return;
        putstr("Path: ");
        putline(_text);
    }

private:
    void append(const char* t)
    {
        const std::size_t used = std::strlen(_text);
        std::snprintf(_text + used, sizeof _text - used, "%s", t);
        _linelen += int(std::strlen(t));
    }
    char _text[1024] = {};
    int _count = 0;
    // Starts at the width of "Path: ", which is also the indent of a continued line.
    int _linelen = 6;
};

} // namespace

void putreadpath(FILE* file, char* buffer, int size, int mode)
{
    const session_t* s = cursession();
    if (!s || !file || size < 2) return;
    const bool full = opt(s, 'H');
    pathline path;
    char sent[SENTWIDTH + 1] = {};
    long start = std::ftell(file);
    int more = index_readline(file, buffer, size);
    for (; more && starts_exact(buffer, "R:"); more = index_readline(file, buffer, size)) {
        if (full) putline(buffer);
        if (opt(s, 'P') && mode != 2) path.add(buffer);
        // Overwritten on each pass, so the last R: line remains; it stays empty when there was
        // none.
        std::snprintf(sent, sizeof sent, "%s", buffer);
        start = std::ftell(file);
    }
    path.print();
    if (opt(s, 'U') && !full && sent[0]) putf("Sent: %.73s\n", sent);
    // Each counts once: a second "From" line ends the block and is left to the text.
    bool from_seen = false, to_seen = false;
    for (; more; more = index_readline(file, buffer, size)) {
        if (blank_line(buffer)) {
        } else if (!from_seen && starts_nocase(buffer, "from")) {
            from_seen = true;
            putline(buffer);
        } else if (!to_seen && (starts_nocase(buffer, "to") || starts_nocase(buffer, "de"))) {
            to_seen = true;
            putline(buffer);
        } else if (fixed_item(buffer)) {
            putline(buffer);
        } else {
            break;
        }
        // Moves past blank lines as well, so those within or right after the block are not shown.
        start = std::ftell(file);
    }
    std::fseek(file, start, SEEK_SET);
}

} // namespace vm
