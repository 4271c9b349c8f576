// Drawing into a window: cells, texts, fill, frame and cursor, each cell only
// where the owner map names the window.
#include "desktop/screen.h"
#include "desktop/window.h"

#include "kernel/task.h"

#include <cstdio>
#include <cstring>

namespace vm {

namespace {
// Frame characters of code page 437.
constexpr std::uint8_t UL = 218, UR = 191, LL = 192, LR = 217, HZ = 196, VT = 179;

bool owns(const win_t* w, int x, int y) {
    return x >= 0 && y >= 0 && x < scr.width && y < scr.lines && scr.owner[y][x] == w->number;
}

// The task on whose behalf drawing happens: the running task, or during a
// scheduler refresh the task whose window is being drawn.
int drawing_task() {
    if (tasknum() >= 0) return tasknum();
    tcb* t = curtcb();
    return t ? t->tid : -1;
}
} // namespace

std::uint8_t attr(int colour) { return colour >= 0 && colour < NCOLOURS ? scr.colours[colour] : 0x07; }

void wcell(win_t* w, int x, int y, std::uint8_t ch, std::uint8_t a) {
    if (w && w->isopen && owns(w, x, y)) scr_put(x, y, ch, a);
}

void wtext(win_t* w, int x, int y, const char* text, std::uint8_t a) {
    for (; *text; ++text, ++x) wcell(w, x, y, std::uint8_t(*text), a);
}

void wfill(win_t* w, std::uint8_t a) {
    for (int y = w->top; y <= w->bottom; ++y)
        for (int x = w->left; x <= w->right; ++x) wcell(w, x, y, ' ', a);
}

std::uint8_t frame_attr(const win_t* w) { return attr(w == focuswin() ? C_FOCUSFRAME : C_FRAME); }

void wframe(win_t* w, std::uint8_t a, const char* title) {
    if (!w->frame) return;
    for (int x = w->left + 1; x < w->right; ++x) {
        wcell(w, x, w->top, HZ, a);
        wcell(w, x, w->bottom, HZ, a);
    }
    for (int y = w->top + 1; y < w->bottom; ++y) {
        wcell(w, w->left, y, VT, a);
        wcell(w, w->right, y, VT, a);
    }
    wcell(w, w->left, w->top, UL, a);
    wcell(w, w->right, w->top, UR, a);
    wcell(w, w->left, w->bottom, LL, a);
    wcell(w, w->right, w->bottom, LR, a);
    if (title && *title) {
        char t[NAMELEN + 3];
        snprintf(t, sizeof t, " %s ", title);
        const int len = int(strlen(t));
        if (len < w->width) wtext(w, w->left + (w->width - len) / 2, w->top, t, a);
    }
    if (!w->popup) {
        wcell(w, w->right - 2, w->top, std::uint8_t('0' + w->number % 10), a);
        if (w->number > 9) wcell(w, w->right - 3, w->top, std::uint8_t('0' + w->number / 10), a);
    }
}

void wcursor(win_t* w, int col, int row) {
    w->curx = std::uint8_t(col);
    w->cury = std::uint8_t(row);
    const int who = drawing_task();
    const win_t* f = focuswin();
    if (who != 0 && !(f && f->owner == who)) return;
    const int x = w->left + col, y = w->top + row;
    scr_cursor(x, y, row != CURSOR_HIDDEN && owns(w, x, y));
}

} // namespace vm
