// lang_table.cpp — the table of languages: built from "speech.vmr" (call
// prefixes per language code) and the message files found below "msg", the
// language of a call, and the unloading of message tables nobody used for a
// while.
//
// A message table that is dropped is not freed at once: a task may be in the
// middle of showing one of its texts (output yields). It is retired and freed
// by the next msg_dealloc pass, long after any such output has ended.
#include "commands/output.h"

#include "config/params.h"
#include "kernel/memory.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/systime.h"
#include "kernel/trace.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <dirent.h>
#include <strings.h>

namespace vm {

lang_t langs[MAXLANG];
int nlangs = 0;
int langbuilt = 0;
std::int16_t langgen = 1;

namespace {

constexpr int SPEECHLINE = 79;
constexpr int TITLELEN = 68;
constexpr int MAXRETIRED = 2 * MAXLANG;

struct retired_t {
    void* texts;
    void* block;
};
retired_t retired[MAXRETIRED];
int nretired = 0;

struct speechline {
    char code[4];
    char rest[81];
};

void free_pair(const retired_t& r) {
    if (r.texts) t_free(r.texts);
    if (r.block) t_free(r.block);
}

void free_retired() {
    for (int i = 0; i < nretired; ++i) free_pair(retired[i]);
    nretired = 0;
}

void upper(char* s) { strupr_ascii(s); }

// Writes the default table through a temporary file.
void create_speech() {
    const int cb = par.callformat != 0;
    FILE* f = s_fopen("speech.$$$", "swb");
    if (!f) return;
    const char* text = speech_default(cb);
    const bool ok = std::fwrite(text, 1, std::strlen(text), f) == std::strlen(text);
    s_fclose(f);
    if (!ok || s_rename("speech.$$$", "speech.vmr") < 0) {
        s_erase("speech.$$$");
        return;
    }
    trace(1, "msg_search", "speech.vmr (%s) created", cb ? "cb" : "ham");
}

int read_speech(speechline* lines) {
    FILE* f = s_fopen("speech.vmr", "srb");
    if (!f) {
        create_speech();
        f = s_fopen("speech.vmr", "srb");
    }
    if (!f) {
        trace(2, "msg_search", "speech.vmr fatal error");
        return -1;
    }
    int n = 0, lineno = 0;
    char line[SPEECHLINE + 1];
    while (lang_getline(f, line, SPEECHLINE) >= 0) {
        ++lineno;
        if (line[0] == ';') continue;
        cut_at(line, ';');
        rtrim(line);
        const char* p = line + skip_blanks(line);
        if (!*p) {
            trace(2, "msg_search", "speech.vmr has corrupt format, line %d", lineno);
            continue;
        }
        if (n >= MAXLANG) {
            trace(2, "msg_search", "too many languages");
            break;
        }
        speechline& l = lines[n++];
        const char* rest = getword(p, l.code, 3);
        upper(l.code);
        std::snprintf(l.rest, sizeof l.rest, "%s", *rest ? rest : "NONE");
        upper(l.rest);
    }
    s_fclose(f);
    return n;
}

struct found_t {
    char code[4];
    char file[272];
    int order;                  // line in speech.vmr, MAXLANG when not there
};

// The message files below "msg": names holding "messages", an extension
// that begins with a letter and is not "bak".
int scan_msgdir(found_t* found, const speechline* lines, int nlines) {
    DIR* d = opendir("msg");
    if (!d) return 0;
    int n = 0;
    bool full = false;
    while (const dirent* e = readdir(d)) {
        const char* name = e->d_name;
        if (!stristr(name, "messages")) continue;
        const char* dot = std::strrchr(name, '.');
        if (!dot || !std::isalpha(static_cast<unsigned char>(dot[1])) || !strcasecmp(dot + 1, "bak"))
            continue;
        char code[4];
        std::snprintf(code, sizeof code, "%s", dot + 1);
        upper(code);
        bool dup = false;
        for (int i = 0; i < n; ++i) dup = dup || !std::strcmp(found[i].code, code);
        if (dup) continue;
        if (n >= MAXLANG) {
            full = true;
            break;
        }
        found_t& f = found[n++];
        std::memcpy(f.code, code, sizeof code);
        std::snprintf(f.file, sizeof f.file, "msg/%s", name);
        f.order = MAXLANG;
        for (int i = 0; i < nlines; ++i)
            if (!std::strcmp(lines[i].code, code)) {
                f.order = i;
                break;
            }
    }
    closedir(d);
    if (full) trace(2, "msg_search", "too many languages");
    // Directory order means nothing here; the order of speech.vmr decides
    // which language wins a prefix that two of them list.
    std::sort(found, found + n, [](const found_t& a, const found_t& b) {
        return a.order != b.order ? a.order < b.order : std::strcmp(a.code, b.code) < 0;
    });
    return n;
}

void read_title(lang_t& l, const char* file) {
    char first[TITLELEN + 1] = "";
    if (FILE* f = s_fopen(file, "srb")) {
        if (lang_getline(f, first, TITLELEN) < 0) first[0] = 0;
        s_fclose(f);
    }
    std::snprintf(l.title, sizeof l.title, " %s", first[0] ? first : l.code);
}

bool prefix_hit(const lang_t& l, const char* pattern, const char* call) {
    const std::size_t len = std::strlen(pattern);
    for (const char* p = stristr(l.prefixes, pattern); p; p = stristr(p + 1, pattern)) {
        const unsigned char after = static_cast<unsigned char>(p[len]);
        if (!std::isalnum(after) || !strcasecmp(l.code, call)) return true;
    }
    return false;
}

} // namespace

int lang_getline(std::FILE* f, char* buf, int max) {
    int n = 0, c;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (n < max) buf[n++] = char(c);
    }
    if (n > 0 && buf[n - 1] == '\r') --n;
    buf[n] = 0;
    return any ? n : -1;
}

void lang_newgen() {
    langgen = std::int16_t(langgen >= 32767 ? 1 : langgen + 1);
}

void lang_retire(lang_t& l) {
    if (!l.texts && !l.block) return;
    if (nretired >= MAXRETIRED) {   // cannot wait any longer: the oldest goes now
        free_pair(retired[0]);
        std::memmove(retired, retired + 1, sizeof retired[0] * (MAXRETIRED - 1));
        --nretired;
    }
    retired[nretired++] = retired_t{static_cast<void*>(l.texts), l.block};
    l.texts = nullptr;
    l.block = nullptr;
}

void lang_clear() {
    for (int i = 0; i < nlangs; ++i) lang_retire(langs[i]);
    free_retired();
    nlangs = 0;
    langbuilt = 0;
    lang_newgen();
}

void lang_ensure() {
    if (!langbuilt) msg_search();
}

int lang_index(const char* code) {
    if (!code) return -1;
    for (int i = 0; i < nlangs; ++i)
        if (!strcasecmp(langs[i].code, code)) return i;
    return -1;
}

int lang_lookup(const char* speech) {
    lang_ensure();
    int i = speech && *speech ? lang_index(speech) : -1;
    if (i < 0) i = lang_index("GB");
    if (i < 0) i = lang_index("DL");
    return i;
}

// The new table is put together aside and replaces the old one in one step:
// traces may yield, and other tasks must never see a half-built table.
void msg_search() {
    speechline lines[MAXLANG];
    const int nlines = read_speech(lines);
    static found_t found[MAXLANG];
    static lang_t fresh[MAXLANG];
    const int n = nlines >= 0 ? scan_msgdir(found, lines, nlines) : 0;
    bool undefined[MAXLANG] = {};
    for (int i = 0; i < n; ++i) {
        lang_t& l = fresh[i];
        l = lang_t{};
        std::memcpy(l.code, found[i].code, sizeof l.code);
        if (found[i].order < MAXLANG) {
            std::snprintf(l.prefixes, sizeof l.prefixes, " %s", lines[found[i].order].rest);
        } else {
            std::snprintf(l.prefixes, sizeof l.prefixes, " NONE");
            undefined[i] = true;
        }
        read_title(l, found[i].file);
        if (!l.prefixes[1]) std::memcpy(l.prefixes, l.title, sizeof l.title);
    }
    for (int i = 0; i < nlangs; ++i) lang_retire(langs[i]);
    std::copy(fresh, fresh + n, langs);
    nlangs = n;
    langbuilt = 1;
    lang_newgen();
    for (int i = 0; i < n; ++i)
        if (undefined[i]) trace(1, "msg_search", "%s not defined in speech.vmr", langs[i].code);
}

const char* speechofcall(const char* call) {
    lang_ensure();
    if (!call) return "??";
    const int have = int(std::min<std::size_t>(std::strlen(call), 3));
    for (int len = have; len >= 1; --len) {
        char pattern[5] = " ";
        std::memcpy(pattern + 1, call, std::size_t(len));
        pattern[len + 1] = 0;
        for (int i = 0; i < nlangs; ++i)
            if (prefix_hit(langs[i], pattern, call)) return langs[i].code;
    }
    return "??";
}

int validspeech(const char* code) {
    lang_ensure();
    return lang_index(code) >= 0;
}

void listspeech() {
    lang_ensure();
    for (int i = 0; i < nlangs; ++i)
        putf("%3s: %s (%s )\n", langs[i].code, langs[i].title, langs[i].prefixes);
}

void msg_dealloc(int reload) {
    free_retired();
    if (reload) {
        msg_search();
        trace(1, "msg_dealloc", "new messages");
        return;
    }
    const std::int32_t now = utctime();
    for (int i = 0; i < nlangs; ++i) {
        lang_t& l = langs[i];
        if (!l.texts || now - l.lastuse <= std::int32_t(MSG_IDLE)) continue;
        lang_retire(l);
        lang_newgen();
        trace(0, "msg_dealloc", "%s remove", l.code);
    }
}

} // namespace vm
