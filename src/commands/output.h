// output.h — everything the box shows a user and reads from a user: formatted
// output with paging, line input, and the numbered texts in the user's
// language. The channel follows the current task's input and output kinds
// (console window, layer-2 channel, file).
//
// Files of kind 5 are the session's `infile`/`outfile`: handles of the shared
// file layer opened with s_open (plain descriptors, not streams). A handle is
// only looked at while its kind is 5.
#pragma once

#include <cstdint>
#include <cstdio>

namespace vm {

constexpr int MAXMSG = 477;      // numbered language texts 0..476
constexpr int MSG_EXT = 10000;   // ms(MSG_EXT): extension of language text files

// ---- output ----------------------------------------------------------------------
// putf's format is always a literal of the program; texts from files or users
// go through putm/putstr, never as a format. A result longer than 257
// characters is reported ("long %s", level 2) and still shown whole.
void putf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void putstr(const char* text);          // every character through outchar
void outchar(int c);
void outraw(int c);
void flushout();
void putlf();

// ---- language texts as formats ------------------------------------------------------
// A language text may hold %-placeholders. They are filled from typed values
// by msgformat, which accepts only conversions that fit the value given
// (flags - + space 0 #, width and precision up to 255, length h l ll, the
// conversions d i u x X c for numbers and s for texts, and %%). A conversion
// whose next value does not fit, or that has no value left, is copied as it
// stands and leaves the value for the next conversion; an unknown conversion
// is copied too. So a text can never read beyond its arguments.
struct msgarg {
    enum kind_t : std::uint8_t { num, str } kind;
    long long n;
    const char* s;
    msgarg(int v) : kind(num), n(v), s(nullptr) {}
    msgarg(unsigned v) : kind(num), n(v), s(nullptr) {}
    msgarg(long v) : kind(num), n(v), s(nullptr) {}
    msgarg(unsigned long v) : kind(num), n(static_cast<long long>(v)), s(nullptr) {}
    msgarg(long long v) : kind(num), n(v), s(nullptr) {}
    msgarg(unsigned long long v) : kind(num), n(static_cast<long long>(v)), s(nullptr) {}
    msgarg(const char* v) : kind(str), n(0), s(v ? v : "") {}
};
// Writes at most size - 1 characters and a NUL; returns the length the whole
// result has (as snprintf does), so a caller can tell that it was cut.
int msgformat(char* out, unsigned size, const char* text, const msgarg* args, int nargs);

template <typename... A>
void putm(int n, A... a);            // putstr of ms(n) filled with a...

// ---- input -------------------------------------------------------------------------
// inchar: the next character, 0 for kinds without input, -1 at the end of an
// input file.
int inchar();
int inputline(char* buf, int max, int strip);   // 1 when a line was read; buf holds |max| + 1
// A line that must stay secret (a password): no echo where the channel
// echoes, not copied to the monitor, and the task's recorded input line is
// blank while it is read.
int inputline_secret(char* buf, int max, int strip);
int inputstatus();
int inputready();
int yesno(const char* question);                // 1 yes, 0 no, -1 other
int stoptest();

// ---- language texts -------------------------------------------------------------------
const char* ms(int n);
int readtext(const char* name);
void msg_search();
int msg_load(int lang);                          // texts read, -1 when the file cannot be read
void msg_dealloc(int reload);
const char* speechofcall(const char* call);
int validspeech(const char* code);
void listspeech();

// Installs the output layer into the kernel's hooks: kernel listings go
// through putstr, language messages through ms, the abort test is stoptest.
void output_install();

// ---- template body ----------------------------------------------------------------------
void putm_args(int n, const msgarg* args, int nargs);
template <typename... A>
void putm(int n, A... a) {
    const msgarg args[] = {msgarg(a)..., msgarg(0)};
    putm_args(n, args, int(sizeof...(A)));
}

// ---- layer internals, shared by lang_*.cpp and their tests --------------------------------
constexpr int MAXLANG = 40;
constexpr unsigned MSG_IDLE = 3276;     // seconds without use before a table is freed

struct lang_t {
    char code[4];              // upper case, from the file's extension
    const char** texts;        // MAXMSG pointers ("*msp"), null while not loaded
    char* block;               // the texts themselves ("*msg")
    char prefixes[82];         // " " + call prefixes (at most 80), upper case
    char title[81];            // " " + first line of the file
    std::int32_t lastuse;
};

extern lang_t langs[MAXLANG];
extern int nlangs;
extern int langbuilt;                    // the table was built once
extern std::int16_t langgen;             // generation: never 0 or -1
void lang_newgen();
void lang_retire(lang_t& l);             // drop a loaded table (freed at the next msg_dealloc)
void lang_ensure();                      // build the table on first use
void lang_clear();                       // free every table and forget the languages (tests)
int lang_index(const char* code);        // -1 when not in the table
int lang_lookup(const char* speech);     // the user's language: exact, else GB, else DL; -1
// The default "speech.vmr" (CR LF lines) for call-format 0 (ham) or not (CB).
const char* speech_default(int cb);
// One line of a text file without its line end, cut to max characters (the
// rest of a longer line is skipped); buf holds max + 1. -1 at the end.
int lang_getline(std::FILE* f, char* buf, int max);

} // namespace vm
