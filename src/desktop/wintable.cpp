// The window table: numbers, stacking order, owner map, focus, and making a
// task's window.
#include "desktop/window.h"

#include "desktop/screen.h"
#include "kernel/memory.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vm {

// Keeps the open windows in a table indexed by window number and derives from it the owner map,
// which drawing consults cell by cell. A window passes through openwin, which sets its size and
// ring, enters it with wopen, may give it the focus and draws it once. Whatever changes the table,
// the stacking or the edges has to call rebuild_owners afterwards, or drawing follows the old
// layout. The focus number and the redraw flag are shared by all windows.
win_t* wintab[MAXWINDOWS] = {};

namespace {
// Holds -1 while no window has the focus. Read it through focusnum, which also rejects a number
// whose slot is empty.
int focus = -1;
bool redraw_flag = false;

// Both edges belong to the window: left 0 and right 79 give a width of 80.
void set_size(win_t* w) {
    w->width = std::uint8_t(w->right - w->left + 1);
    w->height = std::uint8_t(w->bottom - w->top + 1);
}

int lowest_free() {
    for (int n = 0; n < MAXWINDOWS; ++n)
        if (!wintab[n]) return n;
    return -1;
}

// A later call overwrites cells of an earlier one, so the order of calls decides which window is
// on top.
void paint(const win_t* w) {
    for (int y = w->top; y <= w->bottom && y < scr.lines; ++y)
        for (int x = w->left; x <= w->right && x < scr.width; ++x) scr.owner[y][x] = w->number;
}

int highest_stack(bool popups) {
    int best = -1, num = -1;
    for (int n = 0; n < MAXWINDOWS; ++n) {
        const win_t* w = wintab[n];
        if (w && bool(w->popup) == popups && w->stack > best) best = w->stack, num = n;
    }
    return num;
}
} // namespace

// Yields the highest used number plus one, not how many are open: with only slots 0 and 3 taken it
// returns 4.
int wincount() {
    for (int n = MAXWINDOWS - 1; n >= 0; --n)
        if (wintab[n]) return n + 1;
    return 0;
}

win_t* curwin() {
    tcb* t = curtcb();
    return t ? static_cast<win_t*>(t->window) : nullptr;
}

int focusnum() { return focus >= 0 && wintab[focus] ? focus : -1; }
win_t* focuswin() { return focusnum() >= 0 ? wintab[focus] : nullptr; }

void want_redraw() {
    redraw_flag = true;
    request_redraw();
}
bool redraw_wanted() { return redraw_flag; }
void redraw_done() { redraw_flag = false; }

win_t* newwinrec(const char* tag) {
    auto* w = static_cast<win_t*>(t_malloc(sizeof(win_t), tag));
    if (!w) return nullptr;
    memset(w, 0, sizeof *w);
    w->frame = 1;
    w->cury = CURSOR_HIDDEN;
    w->owner = std::uint8_t(tasknum() >= 0 ? tasknum() : 0);
    return w;
}

// Task windows in stacking order from the bottom, then the pop-ups in the
// order they were opened, so a box stays above everything while it is open.
void rebuild_owners() {
    // Cells of a closed or shrunken window would otherwise keep its number.
    memset(scr.owner, NOOWNER, sizeof scr.owner);
    win_t* order[MAXWINDOWS];
    int n = 0;
    for (win_t* w : wintab)
        if (w && !w->popup) order[n++] = w;
    // Stack values can coincide, as wopen takes them from the number; the stable sort then leaves
    // the lower number underneath.
    std::stable_sort(order, order + n, [](const win_t* a, const win_t* b) { return a->stack < b->stack; });
    for (int i = 0; i < n; ++i) paint(order[i]);
    n = 0;
    for (win_t* w : wintab)
        if (w && w->popup) order[n++] = w;
    std::stable_sort(order, order + n, [](const win_t* a, const win_t* b) { return a->stack < b->stack; });
    for (int i = 0; i < n; ++i) paint(order[i]);
}

int wopen(win_t* w) {
    // The owner map cannot take a new window under an open box.
    while (scr.popups && !wdelay(100)) {}
    // Looked up after the wait, since other tasks may have opened or closed windows meanwhile.
    const int n = lowest_free();
    if (n < 0) {
        // One window too many must not end the box: the task runs on without one.
        trace(2, "wopen", "windows full");
        return -1;
    }
    w->number = std::uint8_t(n);
    w->stack = std::uint8_t(n);
    w->cury = CURSOR_HIDDEN;
    w->isopen = 1;
    wintab[n] = w;
    rebuild_owners();
    return 0;
}

// Frees neither the record nor its ring, so openwin finds the old ring when the window is opened
// again.
void wclose(win_t* w) {
    if (!w || !w->isopen || wintab[w->number] != w) return;
    const bool had_focus = focus == w->number;
    // The slot is emptied first, so that highest_stack cannot pick the closing window as the next
    // focus.
    wintab[w->number] = nullptr;
    w->isopen = 0;
    if (w->editline) w->editline = nullptr;
    if (had_focus) {
        focus = -1;
        const int top = highest_stack(false);
        if (top >= 0) setfocus(top);
    }
    rebuild_owners();
    want_redraw();
}

void tofront(int number) {
    win_t* w = (number >= 0 && number < MAXWINDOWS) ? wintab[number] : nullptr;
    if (!w || w->popup) return;
    // The index cannot be -1 here, because w itself is in the table and no pop-up.
    const int top = wintab[highest_stack(false)]->stack;
    const int old = w->stack;
    // Closes the gap that w leaves: with stacks 0, 1, 2 and the lowest brought forward, the others
    // become 0 and 1 and w gets 2.
    for (win_t* o : wintab)
        if (o && !o->popup && o->stack > old) --o->stack;
    w->stack = std::uint8_t(top);
    rebuild_owners();
}

void maxtoggle(int number) {
    win_t* w = (number >= 0 && number < MAXWINDOWS) ? wintab[number] : nullptr;
    if (!w) return;
    // Saved edges of all zeros mean the first use, so the full screen is loaded as the other size.
    // Each call then swaps the two sets, and the next one brings the former edges back.
    if (!w->sleft && !w->stop && !w->sright && !w->sbottom) {
        w->sright = std::uint8_t(scr.width - 1);
        w->sbottom = std::uint8_t(scr.lines - 1);
    }
    std::swap(w->left, w->sleft);
    std::swap(w->top, w->stop);
    std::swap(w->right, w->sright);
    std::swap(w->bottom, w->sbottom);
    set_size(w);
    rebuild_owners();
    want_redraw();
}

void setfocus(int number) {
    // An unusable number falls back to window 1; if that is unusable too, the focus stays as it
    // was.
    if (number < 0 || number >= MAXWINDOWS || !wintab[number] || wintab[number]->popup) number = 1;
    if (!wintab[number] || wintab[number]->popup) return;
    focus = number;
    tofront(number);
    want_redraw();
}

int openwin(win_t* w, refresh_fn cb, const char* name, unsigned ringsize, bool takefocus) {
    if (!w) return -1;
    if (w->right <= w->left || w->bottom <= w->top) trace(4, "preparewin", "win size");
    if (strlen(name) > NAMELEN) trace(4, "preparewin", "strlen name");
    w->refresh = cb;
    snprintf(w->name, sizeof w->name, "%s", name);
    // For an open window only the callback and the name are replaced; size, ring and focus stay.
    if (w->isopen) return 0;
    set_size(w);
    w->line = w->column = w->frame;
    if (!w->ring && ringsize) {
        w->ring = static_cast<char*>(t_malloc(ringsize, "winb"));
        if (!w->ring) return -1;
        // The running task may open a window for another one, so the ring is assigned to the
        // window's owner.
        if (w->owner != tasknum()) t_settaskid(w->ring, w->owner);
        w->ringsize = std::uint16_t(ringsize);
        w->wr = w->wraps = 0;
    }
    if (wopen(w) != 0) return -1;
    // Precedes the first drawing because frame_attr picks the frame colour by focus.
    if (takefocus) setfocus(w->number);
    if (cb) cb(w, 1);
    want_redraw();
    return 0;
}

int preparewin(refresh_fn cb, const char* name, unsigned ringsize) {
    tcb* t = curtcb();
    return t ? openwin(curwin(), cb, name, ringsize, t->flags & TF_FOCUS) : -1;
}

void wintab_reset() {
    for (win_t*& w : wintab) w = nullptr;
    focus = -1;
    redraw_flag = false;
    // A count left above zero would keep wopen waiting for a box that is no longer in the table.
    scr.popups = 0;
}

} // namespace vm
