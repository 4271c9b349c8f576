// Moving and resizing a window with the arrow keys: a preview frame follows
// the keys until Enter or Esc, then the window takes the new rectangle.
#include "desktop/desktop.h"

#include "desktop/keys.h"
#include "desktop/screen.h"
#include "desktop/window.h"
#include "kernel/task.h"

namespace vm {

namespace {
// Works on a copy of the window's rectangle while the keys are read, so the window record changes
// only once, after the loop. Each pass saves the cells under the frame, draws it, waits for a key
// and puts the cells back before the rectangle moves.
constexpr std::uint8_t PREVIEW = 0x2E;

struct rect { int l, t, r, b; };

struct border {
    std::uint16_t cells[2 * (MAXCOLS + MAXLINES)];
    std::uint8_t owners[2 * (MAXCOLS + MAXLINES)];
    int n = 0;

    // The top and bottom rows include the corners and the sides skip them, so a frame of two or
    // more rows and columns visits each cell once. Saving and restoring both rely on this same
    // order.
    template <typename F> static void each(const rect& q, F f) {
        for (int x = q.l; x <= q.r; ++x) f(x, q.t), f(x, q.b);
        for (int y = q.t + 1; y < q.b; ++y) f(q.l, y), f(q.r, y);
    }
    void show(const rect& q) {
        n = 0;
        each(q, [&](int x, int y) {
            cells[n] = scr_get(x, y);
            owners[n++] = scr.owner[y][x];
            const std::uint8_t ch = (y == q.t || y == q.b) ? ((x == q.l) ? (y == q.t ? 218 : 192)
                                                          : (x == q.r) ? (y == q.t ? 191 : 217) : 196)
                                                          : 179;
            scr_put(x, y, ch, PREVIEW);
            // No window has number 255, so a window refreshed during the wait for a key cannot
            // draw over the frame.
            scr.owner[y][x] = NOOWNER;
        });
        scr_flush();
    }
    // Needs the rectangle last given to show(), so it must run before step() changes it.
    void restore(const rect& q) {
        int i = 0;
        each(q, [&](int x, int y) {
            scr_put(x, y, std::uint8_t(cells[i] & 0xFF), std::uint8_t(cells[i] >> 8));
            scr.owner[y][x] = owners[i++];
        });
    }
};

void step(rect& q, std::uint16_t k) {
    const int last = scr.width - 1, bottom = scr.lines - 1;
    switch (k) {
    case K_UP: if (q.t > 0) --q.t, --q.b; break;
    case K_DOWN: if (q.b < bottom) ++q.t, ++q.b; break;
    case K_LEFT: if (q.l > 0) --q.l, --q.r; break;
    case K_RIGHT: if (q.r < last) ++q.l, ++q.r; break;
    // A difference of 3 may still drop to 2, so shrinking stops at three rows; columns follow the
    // same rule.
    case K_SUP: if (q.b - q.t >= 3) --q.b; break;
    case K_SDOWN: if (q.b < bottom) ++q.b; break;
    case K_SLEFT: if (q.r - q.l >= 3) --q.r; break;
    case K_SRIGHT: if (q.r < last) ++q.r; break;
    default: break;
    }
}
} // namespace

void movesize(int number) {
    win_t* w = (number >= 0 && number < MAXWINDOWS) ? wintab[number] : nullptr;
    if (!w || w->popup || tasknum() < 0) return;
    rect q{w->left, w->top, w->right, w->bottom};
    static border saved;
    for (;;) {
        saved.show(q);
        const std::uint16_t k = t_getkey();
        saved.restore(q);
        if ((k & 0xFF) == 13 || (k & 0xFF) == 27) break;
        step(q, k);
    }
    w->left = std::uint8_t(q.l);
    w->top = std::uint8_t(q.t);
    w->right = std::uint8_t(q.r);
    w->bottom = std::uint8_t(q.b);
    w->width = std::uint8_t(q.r - q.l + 1);
    w->height = std::uint8_t(q.b - q.t + 1);
    // The restored owner map still describes the old rectangle, so it is recomputed before
    // anything is redrawn.
    rebuild_owners();
    want_redraw();
    setfocus(number);
}

} // namespace vm
