// strutil.h — small operations on NUL-terminated texts, used by every parser
// of the box (command lines, header lines, configuration files).
//
// A "blank" here is any character up to and including ' ' (compared as an
// unsigned byte, so characters above 127 are never blanks).
#pragma once

#include <cstdint>

namespace vm {

// Number of leading blanks, commas and CRs.
int skip_blanks(const char* text);

// Removes trailing characters <= blank.
void rtrim(char* text);

// Replaces the first occurrence of `c` by `with` (usually NUL); returns the
// position it was found at, or null.
char* cut_at(char* text, char c, char with = 0);

// Cuts the text at its first LF and at its first CR.
void cut_lineend(char* text);

// Replaces every `from` by `to`.
void replace_all(char* text, char from, char to);

// Case-insensitive search: letters are compared with bit 0x20 ignored, other
// characters exactly. Returns the position, or null; the index form the
// 0-based offset, or -1.
const char* stristr(const char* text, const char* pattern);
char* stristr(char* text, const char* pattern);
int stristr_index(const char* text, const char* pattern);

// Skips blanks, copies the next word (characters above blank) into buf, at
// most `limit` characters (buf holds limit + 1), skips the rest of an overlong
// word and the blanks after it, and returns the rest of the text.
const char* getword(const char* text, char* buf, int limit);

// As getword, but the word may be quoted with '"' (quotes removed; a control
// character ends it), and an unquoted word also ends at '@'.
const char* getaddrword(const char* text, char* buf, int limit);

// Turns blanks and commas into NUL and records the start offsets of up to
// `max` (at most 39) words. Returns the number of offsets recorded.
constexpr int MAXWORDS = 39;
int splitwords(char* text, int* offsets_r, int max = MAXWORDS);

// Removes the first "..."-quoted part (quotes included) from the text and
// copies its inside upper-cased into out (outsize bytes). Returns 1 when a
// quoted part was found (an unclosed quote runs to the end), 0 otherwise.
int takequoted(char* text, char* out, int outsize);

// The next decimal number in the text; *rest_r (if given) is set behind it.
// Returns -1 when the text holds no digit.
long nextnumber(const char* text, const char** rest_r = nullptr);

// Option letters as a mask: bit n for the character 'A' + n ('a'..'z' count
// as 'A'..'Z'; bits 26..31 are '['..'`'). letters_of writes the letters of a
// mask in order (out holds 33 bytes).
std::uint32_t letters_mask(const char* text);
char* letters_of(std::uint32_t mask, char* out);

// Terminates the first word at its blank or comma and returns the start of
// the next word (blanks and commas skipped). A null text is fatal.
char* skip(char* text);

// Formats into buf (size bytes, the NUL included). A result that does not fit
// ends the calling task with a trace; buf is never overrun and always
// terminated. Returns the length of the full result.
int xsnprintf(char* buf, unsigned size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Upper-cases in place (ASCII letters only); returns text.
char* strupr_ascii(char* text);
char* strlwr_ascii(char* text);

} // namespace vm
