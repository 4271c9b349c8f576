// lineedit.h — the one-line editor of input fields and console windows, with
// a history of the last 10 entries shared by every window.
#pragma once

namespace vm {

struct win_t;

constexpr int HISTORY = 10;
constexpr int HISTLEN = 59;

// Edits buf (capacity len + 1, pre-filled text allowed) in a field at the
// window-relative position. Returns the accepting key (13 Enter, 9 Tab) or 27.
// With echo 0 (passwords) nothing of the text is shown and the entry is not
// kept in the history.
int lineedit(win_t* w, int col, int row, char* buf, int len, int echo = 1);

// Line input in the current task's text window; len < 0 counts as its
// absolute value, keeplf appends the line end. 27 when cancelled.
int inputline_win(char* buf, int len, int keeplf, int echo = 1);

const char* history_entry(int back);   // 1 = newest; for tests
void history_clear();

} // namespace vm
