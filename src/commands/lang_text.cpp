// lang_text.cpp — language text files ("msg/<name>.<extension>"): shown to
// the user with their percent macros expanded.
#include "commands/output.h"

#include "kernel/makro.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/trace.h"

#include <cctype>
#include <cstring>

namespace vm {

namespace {

constexpr int NAMELEN = 40;

// Names and extensions are words: no path can be steered through them.
bool is_word(const char* s, int max) {
    int n = 0;
    for (; s[n]; ++n) {
        const unsigned char c = static_cast<unsigned char>(s[n]);
        // The length is tested before the character counts, so with a max of 40 a 41st character
        // refuses the word. An empty word is refused below.
        if (n >= max || !(std::isalnum(c) || c == '_' || c == '-')) return false;
    }
    return n > 0;
}

FILE* open_text(const char* name, const char* ext) {
    if (!is_word(ext, 3)) return nullptr;
    char path[64];
    // With a 40-character name and a 3-character extension the path takes 48 characters, within
    // the buffer.
    std::snprintf(path, sizeof path, "msg/%s.%s", name, ext);
    strlwr_ascii(path);
    return s_fopen(path, "lrb");
}

} // namespace

int readtext(const char* name) {
    if (!name || !is_word(name, NAMELEN)) {
        trace(2, "readtext", "name refused");
        return 0;
    }
    char ext[4];
    // Copied because ms returns a shared static buffer for MSG_EXT, which a later call, perhaps by
    // another task, overwrites.
    std::snprintf(ext, sizeof ext, "%s", ms(MSG_EXT));
    FILE* f = open_text(name, ext);
    // The fallback goes from the user's language to gb, then dl.
    if (!f) f = open_text(name, "gb");
    if (!f) f = open_text(name, "dl");
    if (!f) return 0;
    // Starting as a line end keeps an empty file from printing a blank line.
    int last = '\n', c;
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '%') {
            const int letter = std::fgetc(f);
            // A percent sign that is the file's last byte has no letter to expand and is printed
            // as it stands.
            if (letter != EOF) {
                char text[MAKROLEN];
                chartomakro(char(letter), text);
                // An empty expansion leaves last alone, so it still describes the character really
                // shown.
                if (!text[0]) continue;
                putstr(text);
                last = static_cast<unsigned char>(text[std::strlen(text) - 1]);
                continue;
            }
        }
        outchar(c);
        last = c;
    }
    s_fclose(f);
    if (last != '\n') outchar('\n');
    return 1;
}

} // namespace vm
