// makro.h — the percent macros of prompts, beacon headers and text files:
// "%b" becomes the current board, "%c" the user's call, and so on (letters
// %a..%w, "%%" a single '%'; an unknown letter stays as it is).
//
// Texts are expanded by copying; a prompt or language text is never used as a
// printf format.
#pragma once

namespace vm {

constexpr int MAKROLEN = 80;   // buffers of chartomakro and expandmakro

// The text of one macro letter into out (MAKROLEN bytes); returns out.
char* chartomakro(char letter, char* out);

// format with every '%' and letter replaced by its macro text, at most 79
// characters, into out (MAKROLEN bytes); returns out.
char* expandmakro(const char* format, char* out);

} // namespace vm
