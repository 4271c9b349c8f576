// The line editor: a field of fixed width with insert, delete, cursor keys
// and the shared history; the first printable key replaces a pre-filled text.
#include "desktop/lineedit.h"

#include "desktop/keys.h"
#include "desktop/screen.h"
#include "desktop/window.h"
#include "kernel/task.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vm {

namespace {
// A ring shared by all editors; a new entry overwrites the oldest, and unused entries are empty
// strings.
char history[HISTORY][HISTLEN + 1];
int histwr = 0;    // next entry written

// The text is padded with blanks to width and ends with a zero at text[width]. The cursor stays
// within 0..width-1, so trailing blanks cannot be told from unused cells.
struct field {
    win_t* w;
    int col, row, width;
    char text[256];
    int cur = 0;
    bool echo = true;
    char shown[256];            // what refreshes draw: the text, or blanks

    void draw() {
        if (!echo) {
            memset(shown, ' ', size_t(width));
            shown[width] = 0;
        }
        for (int i = 0; i < width; ++i)
            wcell(w, w->left + col + i, w->top + row, std::uint8_t(echo ? text[i] : ' '), attr(C_TEXT));
        // The cursor position is relative to the window, while the cells above are given in screen
        // coordinates.
        wcursor(w, col + cur, row);
        scr_flush();
    }
    void set(const char* s) {
        memset(text, ' ', size_t(width));
        text[width] = 0;
        const size_t n = std::min(strlen(s), size_t(width));
        memcpy(text, s, n);
        cur = end();
    }
    int end() const {
        int e = width;
        while (e > 0 && text[e - 1] == ' ') --e;
        // A full field has no free cell, so the cursor rests on the last character: width 6 gives
        // 2 for "AB" but 5 for "ABCDEF".
        return std::min(e, width - 1);
    }
    void insert(char c) {
        // The last character falls off: inserting X at 1 into "ABCD" of width 4 gives "AXBC".
        memmove(text + cur + 1, text + cur, size_t(width - cur - 1));
        text[cur] = c;
        if (cur < width - 1) ++cur;
    }
    void erase_at(int at) {
        memmove(text + at, text + at + 1, size_t(width - at - 1));
        text[width - 1] = ' ';
    }
};

void remember(const char* text) {
    if (!*text) return;
    // Longer lines are cut to HISTLEN characters.
    snprintf(history[histwr], sizeof history[histwr], "%s", text);
    histwr = (histwr + 1) % HISTORY;
}

int key() {
    // Outside a task no key can be awaited; Esc makes lineedit return at once.
    if (tasknum() < 0) return K_ESC;
    return t_getkey();
}
} // namespace

const char* history_entry(int back) {
    if (back < 1 || back > HISTORY) return "";
    // Adding HISTORY keeps the index from going negative: with histwr 0, one step back is the last
    // slot.
    return history[(histwr - back + HISTORY) % HISTORY];
}

void history_clear() {
    memset(history, 0, sizeof history);
    histwr = 0;
}

int lineedit(win_t* w, int col, int row, char* buf, int len, int echo) {
    field f;
    f.echo = echo != 0;
    f.w = w;
    f.col = col;
    f.row = row;
    // The narrowest of the caller's limit, the room left in the window and the text array wins,
    // but at least one cell remains.
    f.width = std::max(1, std::min({len, w->width - w->frame - col, int(sizeof f.text) - 1}));
    f.set(buf);
    // Points into the local field, so it must be reset before returning.
    if (!w->popup) w->editline = f.echo ? f.text : f.shown;
    // Fills shown before a refresh can read it.
    if (!f.echo) f.draw();
    int hp = histwr;           // browsing position; histwr = the newest position
    bool fresh = true;
    int result = 0;
    while (!result) {
        f.draw();
        const int k = key();
        const int c = k & 0xFF, scan = k >> 8;
        // Any first key ends the replacing mode, so moving the cursor first keeps the pre-filled
        // text for editing.
        const bool first = fresh;
        fresh = false;
        if (c == 13 || c == 10 || c == 9) result = c == 10 ? 13 : c;
        else if (c == 27) result = 27;
        else if (c == 8) {
            if (f.cur > 0) f.erase_at(--f.cur);
        } else if (c == 25) {
            f.set("");
        } else if (c == 0 || c == 0xE0) {
            switch (scan) {
            case K_LEFT >> 8: if (f.cur > 0) --f.cur; break;
            case K_RIGHT >> 8: if (f.cur < f.width - 1) ++f.cur; break;
            case K_HOME >> 8: f.cur = 0; break;
            case K_END >> 8: f.cur = f.end(); break;
            case K_DEL >> 8: f.erase_at(f.cur); break;
            case K_UP >> 8:
                // Passes through unused slots too, which show as an empty field.
                hp = (hp - 1 + HISTORY) % HISTORY;
                f.set(history[hp]);
                break;
            case K_DOWN >> 8:
                // Stops at the newest position, where the field is empty again.
                if (hp != histwr) hp = (hp + 1) % HISTORY;
                f.set(hp == histwr ? "" : history[hp]);
                break;
            default: break;
            }
        } else if (c >= 32 && c != 127) {
            if (first) f.set("");
            f.insert(char(c));
        }
    }
    int n = f.width;
    while (n > 0 && f.text[n - 1] == ' ') --n;
    // Esc copies the text as well, so callers must look at the result to recognise a cancelled
    // line.
    memcpy(buf, f.text, size_t(n));
    buf[n] = 0;
    w->editline = nullptr;
    wcursor(w, 0, CURSOR_HIDDEN);
    // Input typed without echo is kept out of the history.
    if (f.echo) remember(buf);
    scr_flush();
    return result;
}

int inputline_win(char* buf, int len, int keeplf, int echo) {
    setfuncname("inputline_win");
    win_t* w = curwin();
    if (!w) return 27;
    // The sign of len is ignored, and a kept newline costs one character.
    len = std::abs(len) - (keeplf ? 1 : 0);
    if (len < 1) len = 1;
    w->curx = std::uint8_t(w->column);
    w->cury = std::uint8_t(w->line);
    winrefresh(w, 0);
    // lineedit starts with what buf holds, so this gives an empty field.
    buf[0] = 0;
    const int r = lineedit(w, w->column, w->line, buf, len, echo);
    // Prints the finished line as window text, since editline is no longer set.
    if (echo) winputs(w, buf);
    winputc(w, '\n');
    winrefresh(w, 0);
    scr_flush();
    if (keeplf) strcat(buf, "\n");
    return r;
}

} // namespace vm
