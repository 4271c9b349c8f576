// keyword.h — abbreviated keyword lookup, shared by the command table, the
// sysop commands, ALTER and the box parameter keys.
//
// A table is a null-terminated list of upper-case keywords; its order decides
// abbreviations: the keyword with the longest matching prefix wins, and on an
// equal length the earlier one. The input word must end at the end of the
// text, a blank or '=' (so "SBX" is not "SB", and "READX" is not "READ").
#pragma once

namespace vm {

// Returns the 1-based number of the best keyword of `table` for the start of
// `text`, 0 when none matches with at least `minlen` characters. `len_r` (may
// be null) gets the number of characters matched, 0 when none.
[[nodiscard]] int keyword_lookup(const char* const* table, const char* text, int minlen,
                                 int* len_r);

// As keyword_lookup; `line` moves past the matched characters (none without a
// match) and the blanks after them.
int findkeyword(const char* const* table, const char*& line, int minlen);
int findkeyword(const char* const* table, char*& line, int minlen);

} // namespace vm
