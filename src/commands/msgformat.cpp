// msgformat.cpp — filling the %-placeholders of a language text from typed
// values. The text is data (a file the sysop may edit), so it never reaches
// printf as a format: each conversion is parsed here, checked against the
// kind of the value it would take, and only then formatted on its own with a
// conversion built from the parsed parts.
#include "commands/output.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace vm {

namespace {

constexpr int MAXFIELD = 255;           // width and precision

struct conv {
    char flags[8];                      // each flag once
    int width = -1;
    int prec = -1;
    char length = 0;                    // 0, 'h', 'l', 'L' (ll)
    char letter = 0;
};

// Reads a number of at most MAXFIELD; -2 when it is larger.
int field(const char*& p) {
    int v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        if (v > MAXFIELD) return -2;
    }
    return v;
}

// Parses the conversion at p (on its '%'). Returns the character behind it,
// or null when this is no conversion the formatter knows.
const char* parse(const char* p, conv& c) {
    ++p;
    if (*p == '%') {
        c.letter = '%';
        return p + 1;
    }
    int nflags = 0;
    c.flags[0] = 0;
    while (*p && std::strchr("-+ 0#", *p)) {
        if (!std::strchr(c.flags, *p) && nflags < 5) {
            c.flags[nflags++] = *p;
            c.flags[nflags] = 0;
        }
        ++p;
    }
    if (*p >= '0' && *p <= '9' && (c.width = field(p)) < 0) return nullptr;
    if (*p == '.') {
        ++p;
        if ((c.prec = field(p)) < 0) return nullptr;
    }
    if (*p == 'h') {
        c.length = 'h';
        ++p;
    } else if (*p == 'l') {
        c.length = 'l';
        if (*++p == 'l') {
            c.length = 'L';
            ++p;
        }
    }
    if (!*p || !std::strchr("diuxXcs", *p)) return nullptr;
    if (*p == 's' && c.length) return nullptr;
    c.letter = *p;
    return p + 1;
}

bool fits(const conv& c, const msgarg& a) {
    return c.letter == 's' ? a.kind == msgarg::str : a.kind == msgarg::num;
}

// The conversion for snprintf, with only the flags that are defined for its
// letter; numbers always go as long long.
void convtext_of(const conv& c, char* out) {
    char* o = out;
    *o++ = '%';
    for (const char* f = c.flags; *f; ++f) {
        const bool ok = *f == '-' || (*f == '#' && (c.letter == 'x' || c.letter == 'X')) ||
                        (*f == '0' && c.letter != 's' && c.letter != 'c') ||
                        ((*f == '+' || *f == ' ') && (c.letter == 'd' || c.letter == 'i'));
        if (ok) *o++ = *f;
    }
    if (c.width >= 0) o += std::snprintf(o, 8, "%d", c.width);
    if (c.prec >= 0 && c.letter != 'c') o += std::snprintf(o, 8, ".%d", c.prec);
    if (c.letter != 's' && c.letter != 'c') {
        *o++ = 'l';
        *o++ = 'l';
    }
    *o++ = c.letter;
    *o = 0;
}

struct writer {
    char* out;
    unsigned size;
    unsigned len = 0;
    long total = 0;

    void put(char ch) {
        if (len + 1 < size) out[len++] = ch;
        ++total;
    }
    void put(const char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) put(p[i]);
    }
    template <typename T> void format(const char* convtext, T value) {
        const unsigned room = size > len ? size - len : 0;
        const int r = std::snprintf(room ? out + len : nullptr, room, convtext, value);
        if (r < 0) return;
        total += r;
        const unsigned took = room ? (unsigned(r) < room ? unsigned(r) : room - 1) : 0;
        len += took;
    }
    void finish() {
        if (size) out[len < size ? len : size - 1] = 0;
    }
};

// The number as the length modifier reads it.
long long signed_of(const conv& c, long long n) {
    switch (c.length) {
    case 'h': return static_cast<short>(n);
    case 'l': return static_cast<long>(n);
    case 'L': return n;
    default: return static_cast<int>(n);
    }
}

unsigned long long unsigned_of(const conv& c, long long n) {
    switch (c.length) {
    case 'h': return static_cast<unsigned short>(n);
    case 'l': return static_cast<unsigned long>(n);
    case 'L': return static_cast<unsigned long long>(n);
    default: return static_cast<unsigned>(n);
    }
}

void fill(writer& w, const conv& c, const msgarg& a) {
    char convtext[32];
    convtext_of(c, convtext);
    switch (c.letter) {
    case 's': w.format(convtext, a.s); break;
    case 'c': w.format(convtext, int(static_cast<unsigned char>(a.n))); break;
    case 'd':
    case 'i': w.format(convtext, signed_of(c, a.n)); break;
    default: w.format(convtext, unsigned_of(c, a.n)); break;
    }
}

} // namespace

int msgformat(char* out, unsigned size, const char* text, const msgarg* args, int nargs) {
    writer w{out, out ? size : 0};
    int next = 0;
    for (const char* p = text ? text : ""; *p;) {
        if (*p != '%') {
            w.put(*p++);
            continue;
        }
        conv c;
        const char* end = parse(p, c);
        if (!end) {
            w.put(*p++);          // not a conversion: the rest is plain text
            continue;
        }
        if (c.letter == '%') w.put('%');
        else if (args && next < nargs && fits(c, args[next])) fill(w, c, args[next++]);
        else w.put(p, std::size_t(end - p));
        p = end;
    }
    w.finish();
    return w.total > 0x7FFFFFFF ? 0x7FFFFFFF : int(w.total);
}

void putm_args(int n, const msgarg* args, int nargs) {
    const char* text = ms(n);
    char buf[512];
    const int len = msgformat(buf, sizeof buf, text, args, nargs);
    if (len < int(sizeof buf)) {
        putstr(buf);
        return;
    }
    std::unique_ptr<char[]> whole(new (std::nothrow) char[std::size_t(len) + 1]);
    if (!whole) {
        putstr(buf);
        return;
    }
    msgformat(whole.get(), unsigned(len) + 1, text, args, nargs);
    putstr(whole.get());
}

} // namespace vm
