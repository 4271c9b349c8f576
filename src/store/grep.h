// grep.h — the lines of a text file that match a pattern: the sysop commands
// GREP and TGREP and the pattern search of the file viewers.
#pragma once

#include <cstdint>

namespace vm {

constexpr int GREPLINE = 257;      // characters of a line looked at; the rest is skipped
constexpr int GREPPATTERN = 60;    // characters of a GREP / TGREP pattern

// Prints the lines of the file that match (with option V: that do not
// match); option C counts only, N puts "%d:" and the line number before each
// line, and C without X ends with message 302 and the count. Options as for
// regex_init (none: ignore case). Message 303 for a bad pattern, 172 with the
// name for a missing file; both return -1. Otherwise the number of lines
// selected. Every 50 lines the task yields and a stop request ends the search.
int grep(const char* file, const char* pattern, std::uint32_t options);

// GREP [options] <pattern> <file>
void mbgrep(char* args);
// TGREP [options] [pattern] <fwd-bbs>: the pattern's lines of the partner's
// forward trace "trace/t_" + call + ".vmr", or without a pattern that file
// in the file viewer.
void mbtgrep(char* args);

// Installs the search into the file viewers (cmdhooks.grep).
void install_grep();

} // namespace vm
