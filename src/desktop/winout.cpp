// Text windows: output into the ring, and the refresh that draws the last
// lines of the ring into the frame.
#include "desktop/screen.h"
#include "desktop/sound.h"
#include "desktop/window.h"

#include "kernel/task.h"

namespace vm {

namespace {
int inner_lines(const win_t* w) { return w->height - 2 * w->frame; }
int inner_width(const win_t* w) { return w->width - 2 * w->frame; }

// Start of the first line shown: walk back from the write index over as many
// line feeds as lines fit; `len_r` is the number of characters from there on.
int first_shown(const win_t* w, int& len_r) {
    const int n = w->ringsize;
    const int avail = w->wraps ? n : w->wr;
    const int want = inner_lines(w);
    int pos = w->wr, back = 0, lfs = 0;
    while (back < avail) {
        const int p = (pos - 1 + n) % n;
        if (w->ring[p] == '\n' && ++lfs == want) break;
        pos = p;
        ++back;
    }
    len_r = back;
    return pos % n;
}

void blank_to_end(win_t* w, int row, int col) {
    const int y = w->top + w->frame + row;
    for (; col < inner_width(w); ++col) wcell(w, w->left + w->frame + col, y, ' ', attr(C_TEXT));
}
} // namespace

void winputc(win_t* w, int c) {
    if (!w || !w->ring || !w->ringsize) return;
    if (c == 7) {
        bell();
        return;
    }
    w->ring[w->wr] = char(c);
    if (++w->wr >= w->ringsize) {
        w->wr = 0;
        ++w->wraps;
    }
    if (c == '\n') {
        if (w->line < w->height - 1 - w->frame) ++w->line;
        else ++w->dirty;
        wait_event(EV_SLICE);
        w->column = w->frame;
    } else {
        if (w->column < w->width - w->frame) ++w->dirty;
        if (w->column < 0x7FFF) ++w->column;
    }
}

void winputs(win_t* w, const char* text) {
    while (*text) winputc(w, static_cast<unsigned char>(*text++));
}

void winclear(win_t* w) {
    w->wr = w->wraps = 0;
    w->line = w->column = w->frame;
}

int winrefresh(win_t* w, int full) {
    if (!w || !w->isopen) return 1;
    if (full) wframe(w, frame_attr(w), w->name);
    const int lines = inner_lines(w), width = inner_width(w);
    int row = 0, col = 0;
    if (w->ring && w->ringsize) {
        int len = 0;
        const int start = first_shown(w, len);
        for (int i = 0; i < len && row < lines; ++i) {
            const auto c = static_cast<unsigned char>(w->ring[(start + i) % w->ringsize]);
            if (c == '\n') {
                blank_to_end(w, row++, col);
                col = 0;
            } else if (c == '\t') {
                const int next = (col / 8 + 1) * 8;
                for (; col < next && col < width; ++col)
                    wcell(w, w->left + w->frame + col, w->top + w->frame + row, ' ', attr(C_TEXT));
                col = next;
            } else {
                if (col < width)
                    wcell(w, w->left + w->frame + col, w->top + w->frame + row, c, attr(c < 32 ? C_CTRL : C_TEXT));
                ++col;
            }
        }
    }
    if (row < lines) {
        blank_to_end(w, row, col);
        // The output position is where the last line of the ring stands now,
        // also after the window was resized.
        w->line = std::int16_t(w->frame + row);
        for (int r = row + 1; r < lines; ++r) blank_to_end(w, r, 0);
    } else {
        w->line = std::int16_t(w->frame + lines - 1);
    }
    if (w->editline) {
        const int y = w->top + w->line;
        int x = w->left + w->column;
        for (const char* p = w->editline; *p && x < w->right + 1 - w->frame; ++p, ++x)
            wcell(w, x, y, std::uint8_t(*p), attr(C_TEXT));
        for (; x < w->right + 1 - w->frame; ++x) wcell(w, x, y, ' ', attr(C_TEXT));
    }
    wcursor(w, w->curx, w->cury);
    return 1;
}

int desktop_refresh(win_t* w, int full) {
    if (!w || !w->isopen) return 1;
    wfill(w, attr(C_DESKTOP));
    if (full) redraw_done();
    return 1;
}

} // namespace vm
