// lang_load.cpp — loading a message file and looking up a numbered text.
//
// "msg/messages.<code>": comment lines, and one line per message in number
// order that begins with a double quote. The text after the quote runs to the
// closing quote (or a control character other than ESC, the line end, or 198
// characters); \" \\ \a \n \r are the escapes, any other escape gives nothing.
//
// The texts are collected first and stored in one block sized from what was
// read, so the length of the file decides nothing: a short, long or odd file
// can only give short or missing texts.
#include "commands/output.h"

#include "commands/session.h"
#include "kernel/memory.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cstring>
#include <vector>

namespace vm {

namespace {

constexpr int MSGLINE = 199;
constexpr int MSGTEXT = 198;
const char OLDFILE[] = "!old messages file!";

// Appends the decoded text of one message line (p after the opening quote).
void decode(const char* p, std::vector<char>& pool) {
    int n = 0;
    while (*p && n < MSGTEXT) {
        unsigned char c = static_cast<unsigned char>(*p++);
        if (c == '"') break;
        if (c < 32 && c != 27) break;
        if (c == '\\') {
            const char e = *p;
            if (!e) break;
            ++p;
            switch (e) {
            case '"': c = '"'; break;
            case '\\': c = '\\'; break;
            case 'a': c = '\a'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            default: continue;
            }
        }
        pool.push_back(char(c));
        ++n;
    }
    pool.push_back(0);
}

void file_of(const lang_t& l, char* out, unsigned size) {
    char code[4];
    std::snprintf(code, sizeof code, "%s", l.code);
    strlwr_ascii(code);
    std::snprintf(out, size, "msg/messages.%s", code);
}

char ext_buf[4];

// The extension of language text files: the letters after "(" in the
// prefix list, else the user's language code.
const char* text_extension(const lang_t& l, const user_t* u) {
    if (const char* open = std::strchr(l.prefixes, '(')) {
        int n = 0;
        for (const char* p = open + 1; n < 3 && static_cast<unsigned char>(*p) > ')'; ++p)
            ext_buf[n++] = *p;
        ext_buf[n] = 0;
        return ext_buf;
    }
    std::snprintf(ext_buf, sizeof ext_buf, "%.3s", u ? u->speech : l.code);
    return ext_buf;
}

} // namespace

int msg_load(int lang) {
    if (lang < 0 || lang >= nlangs) return -1;
    char code[4], file[32];
    std::memcpy(code, langs[lang].code, sizeof code);
    file_of(langs[lang], file, sizeof file);
    FILE* f = s_fopen(file, "srb");
    if (!f) {
        trace(2, "msg_load", "%s missing", file);
        return -1;
    }
    std::vector<char> pool;
    std::vector<std::size_t> start;
    pool.reserve(32768);
    start.reserve(MAXMSG);
    char line[MSGLINE + 1];
    while (int(start.size()) < MAXMSG && lang_getline(f, line, MSGLINE) >= 0) {
        if (line[0] != '"') continue;
        start.push_back(pool.size());
        decode(line + 1, pool);
    }
    s_fclose(f);
    const int read = int(start.size());
    if (read < MAXMSG) {
        trace(2, "msg_load", "%s: %d lines missing", file, MAXMSG - read);
        const std::size_t old = pool.size();
        pool.insert(pool.end(), OLDFILE, OLDFILE + sizeof OLDFILE);
        start.resize(MAXMSG, old);
    }
    auto** texts = static_cast<const char**>(t_malloc(MAXMSG * sizeof(char*), "*msp"));
    auto* block = static_cast<char*>(t_malloc(unsigned(pool.size()), "*msg"));
    if (!texts || !block) {
        if (texts) t_free(texts);
        if (block) t_free(block);
        return -1;
    }
    std::memcpy(block, pool.data(), pool.size());
    for (int i = 0; i < MAXMSG; ++i) texts[i] = block + start[std::size_t(i)];
    // The open may have waited: take the entry only now, and drop what
    // another task may have loaded meanwhile.
    if (lang >= nlangs || std::strcmp(langs[lang].code, code) != 0) {
        t_free(texts);
        t_free(block);
        return -1;
    }
    lang_t& l = langs[lang];
    lang_retire(l);
    l.block = block;
    l.texts = texts;
    trace(0, "msg_load", "%s: %d lines", file, read);
    return read;
}

const char* ms(int n) {
    lang_ensure();
    session_t* s = cursession();
    const user_t* u = curuser();
    int idx = -1;
    if (s && s->langgen == langgen && s->langidx >= 0 && s->langidx < nlangs) {
        idx = s->langidx;
    } else {
        idx = lang_lookup(u ? u->speech : "");
        if (idx < 0) {
            trace(3, "ms", "no msg file ('msg/messages.gb' must exist)");
            return "";
        }
        if (s) {
            s->langidx = std::int16_t(idx);
            s->langgen = langgen;
        }
    }
    lang_t& l = langs[idx];
    if (!l.texts) msg_load(idx);
    l.lastuse = utctime();
    if (n == MSG_EXT) return text_extension(l, u);
    if (!l.texts || n < 0 || n >= MAXMSG) return "";
    return l.texts[n];
}

} // namespace vm
