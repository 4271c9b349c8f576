// read_header.cpp — the first line of a shown message: sender, addressee,
// date, file name, time, lines, size, lifetime, neighbour box and address,
// each chosen by its option letter, in that order.
#include "store/read.h"

#include "commands/cmdoptions.h"
#include "commands/output.h"
#include "commands/session.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "store/index.h"

#include <cstdarg>
#include <cstring>

namespace vm {

namespace {

constexpr int HEADERCUT = 79;
constexpr long KBYTES = 999999;
constexpr int UNLIMITED = 999;

// Collects the header line piece by piece in one fixed buffer. Each call writes behind the text
// already there; a piece that does not fit is cut, and once 399 characters are in, further pieces
// are dropped.
class linebuf {
public:
    void add(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        const std::size_t used = std::strlen(_text);
        if (used + 1 >= sizeof _text) return;
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(_text + used, sizeof _text - used, format, ap);
        va_end(ap);
    }
    char* text() { return _text; }

private:
    char _text[400] = {};
};

} // namespace

void putreadheader(std::int32_t time)
{
    const session_t* s = cursession();
    if (!s) return;
    auto on = [s](char c) { return (s->options & optbit(c)) != 0; };
    linebuf line;
    if (on('A')) line.add("%s ", s->from);
    if (on('E')) line.add("> %-8s ", s->to);
    // Option Y only raises the format number by one: dirformat 2 gives 16 without it and 17 with
    // it.
    if (on('D')) line.add("%s ", datestr(time, 8 * s->user.dirformat + (on('Y') ? 1 : 0)));
    if (on('J')) line.add("%s ", s->mailname);
    if (on('T')) line.add("%s ", datestr(time, 3));
    if (on('Z')) line.add("%u Lines ", unsigned(s->pcfield));
    if (on('B')) {
        // A negative size counts as 0, since the conversion to unsigned would turn it into a huge
        // number.
        const unsigned long size = s->msgsize > 0 ? static_cast<unsigned long>(s->msgsize) : 0;
        // 999999 is still shown in bytes; 1000000 becomes 976 kBytes, as the division drops the
        // remainder.
        if (size > KBYTES) line.add("%lu kBytes ", size / 1024);
        else line.add("%lu Bytes ", size);
    }
    if (on('L')) {
        const int left = remaining_life(s->boardlife, time, utctime());
        if (left == UNLIMITED) line.add("#999 ");
        else line.add("#%d ", left);
        if (s->lifetime > 0) line.add("(%d) ", int(s->lifetime));
    }
    if (on('F') && s->tilde[0]) line.add("~%s ", s->tilde);
    if (on('M') && s->at[0]) line.add("@ %s ", s->at);
    char* text = line.text();
    // The cut comes before the trimming, so a blank that ends up last at the cut goes too. Every
    // item brings its own trailing blank.
    if (!on('C') && std::strlen(text) > HEADERCUT) text[HEADERCUT] = 0;
    std::size_t n = std::strlen(text);
    while (n && text[n - 1] == ' ') text[--n] = 0;
    putstr(text);
    putstr("\n");
}

} // namespace vm
