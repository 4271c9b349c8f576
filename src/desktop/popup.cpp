// Pop-up boxes: they save the cells they cover and own their rectangle in the
// owner map while open, so nothing drawn underneath shows through.
#include "desktop/popup.h"

#include "desktop/lineedit.h"
#include "desktop/screen.h"
#include "desktop/window.h"
#include "kernel/memory.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vm {

namespace {
// Opens each box by saving the covered cells, entering the box in the window table and marking its
// cells in the owner map; closing reverses this and asks for a full redraw. The question, input
// and information boxes draw through framed_box(), wait for a key or a timeout, and close their
// box before returning. The list kept here gives the newest box, which is the default for closing
// and the predecessor of the next one.
win_t* order[MAXWINDOWS];   // open boxes, oldest first
int nboxes = 0;

int key() {
    scr_flush();
    // Without a task the answer is Esc, which yesnobox() takes as cancelled instead of waiting
    // forever.
    if (tasknum() < 0) return 27;   // nobody to read keys for
    return t_getkey();
}

// Walks row by row exactly as restore_cells() does, since the saved cells carry no coordinates.
// Cells off the screen are stored as 0 and ignored on restore, which keeps the index in step.
void save_cells(win_t* b) {
    int i = 0;
    for (int y = b->top; y <= b->bottom; ++y)
        for (int x = b->left; x <= b->right; ++x) b->saved[i++] = scr_get(x, y);
}

void restore_cells(const win_t* b) {
    int i = 0;
    for (int y = b->top; y <= b->bottom; ++y)
        for (int x = b->left; x <= b->right; ++x, ++i)
            scr_put(x, y, std::uint8_t(b->saved[i] & 0xFF), std::uint8_t(b->saved[i] >> 8));
}

int lowest_free() {
    for (int n = 0; n < MAXWINDOWS; ++n)
        if (!wintab[n]) return n;
    return -1;
}

win_t* framed_box(int left, int top, int width, int height, const char* title, std::uint8_t fill) {
    win_t* b = boxwopen(left, top, width, height);
    if (!b) return nullptr;
    wfill(b, fill);
    wframe(b, attr(C_BOXFRAME), title);
    return b;
}
} // namespace

win_t* boxwopen(int left, int top, int width, int height) {
    // Gives a pending full redraw time to run first, since the cells saved below should show the
    // windows' current contents.
    if (!scr.popups && redraw_wanted()) wdelay(101);
    const int n = lowest_free();
    if (n < 0) {
        // Refused, not fatal: the question is simply not asked.
        trace(2, "boxwopen", "windows full");
        return nullptr;
    }
    win_t* b = newwinrec("wins");
    if (!b) return nullptr;
    // Two bytes per cell, so a box of 20 x 5 takes 200 bytes.
    b->saved = static_cast<std::uint16_t*>(t_malloc(unsigned(width * height * 2), "popu"));
    if (!b->saved) {
        t_free(b);
        return nullptr;
    }
    b->prev = nboxes ? order[nboxes - 1] : curwin();
    b->popup = 1;
    b->number = b->stack = std::uint8_t(n);
    b->left = std::uint8_t(left);
    b->top = std::uint8_t(top);
    b->width = std::uint8_t(width);
    b->height = std::uint8_t(height);
    b->right = std::uint8_t(left + width - 1);
    b->bottom = std::uint8_t(top + height - 1);
    b->isopen = 1;
    // Must come before the caller fills and frames the box, or the box would save its own picture.
    save_cells(b);
    wintab[n] = b;
    order[nboxes++] = b;
    ++scr.popups;
    // Clipped to the screen because the owner map is indexed directly here, without the check
    // scr_put() makes.
    for (int y = b->top; y <= b->bottom && y < scr.lines; ++y)
        for (int x = b->left; x <= b->right && x < scr.width; ++x) scr.owner[y][x] = b->number;
    return b;
}

void boxwclose(win_t* b) {
    if (!b) b = nboxes ? order[nboxes - 1] : nullptr;
    if (!b || !scr.popups) {
        trace(3, "boxwclose", "no box open");
        return;
    }
    restore_cells(b);
    int i = 0;
    while (i < nboxes && order[i] != b) ++i;
    // Any box may close, not just the newest, so the later ones move down to keep the list dense
    // and in age order.
    for (; i + 1 < nboxes; ++i) order[i] = order[i + 1];
    if (nboxes) --nboxes;
    wintab[b->number] = nullptr;
    --scr.popups;
    t_free(b->saved);
    t_free(b);
    // The table entry is already cleared, so the rebuilt map no longer counts this box. The redraw
    // then replaces restored cells that went out of date while it was open.
    rebuild_owners();
    want_redraw();
    scr_flush();
}

void close_boxes_of(int tid) {
    // Runs from the newest down because boxwclose() shifts later entries; the indexes still to be
    // visited stay valid.
    for (int i = nboxes - 1; i >= 0; --i)
        if (order[i]->owner == tid) boxwclose(order[i]);
}

int yesnobox(const char* text, int def) {
    // The question adds 9 characters and the frame and margins 4: a text of 5 gives width 18, with
    // the line in columns 2 to 15.
    const int width = int(strlen(text)) + 13;
    win_t* b = framed_box(20, 10, width, 5, "Message", attr(C_BOXFRAME));
    if (!b) return 27;
    char line[256];
    snprintf(line, sizeof line, "%s  (Y/N) %c", text, def ? 'Y' : 'N');
    wtext(b, b->left + 2, b->top + 2, line, attr(C_BOXFRAME));
    int answer = -1;
    while (answer < 0) {
        const int c = key() & 0xFF;
        // The test for c is needed because strchr() also finds the terminating zero, so a key with
        // low byte 0 would otherwise count as yes.
        if (c == 13 || c == 10) answer = def ? 1 : 0;
        else if (c == 27) answer = 27;
        else if (strchr("YyJjOo", c) && c) answer = 1;
        else if (c == 'N' || c == 'n') answer = 0;
    }
    boxwclose(b);
    return answer;
}

int inputwin(const char* title, const char* prompt, char* buf, int len) {
    if (len > 40) trace(4, "inputwin", "maxlen %d", len);
    win_t* b = framed_box(20, 10, len + 4, 7, title, attr(C_BOXTEXT));
    if (!b) return 27;
    wtext(b, b->left + 2, b->top + 2, prompt, attr(C_BOXTEXT));
    const int r = lineedit(b, 2, 4, buf, len);
    boxwclose(b);
    return r;
}

void message(const char* title, const char* const* lines, int time) {
    int n = 0, longest = 0;
    for (; lines[n]; ++n) longest = std::max(longest, int(strlen(lines[n])));
    if (longest / 2 > 38 || n / 2 > 10) trace(4, "message", "size x=%d y=%d", longest, n);
    // Centred on the text size: 3 lines with a longest of 20 give left 28, top 9, width 24 and
    // height 9.
    win_t* b = framed_box(38 - longest / 2, 10 - n / 2, longest + 4, n + 6, title, attr(C_BOXFRAME));
    if (!b) return;
    for (int i = 0; i < n; ++i) wtext(b, b->left + 2, b->top + 2 + i, lines[i], attr(C_BOXTEXT));
    if (time & 0x1FFF) {
        scr_flush();
        tcb* t = curtcb();
        for (int i = 0; i < time * 8 && t; ++i) {
            // Compares the key ring's positions instead of reading, because t_getkey() would wait
            // and the timeout could not run out. The key that ends the wait is consumed.
            if (t->keywr != t->keyrd) {
                t_getkey();
                break;
            }
            wdelay(127);
        }
    } else {
        wtext(b, 38, b->top + 2 + n + 1, "<ESC>", attr(C_ESCHINT));
        key();
    }
    boxwclose(b);
}

} // namespace vm
