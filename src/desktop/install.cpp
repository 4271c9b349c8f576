// What the console desktop installs into the kernel, the trace window and the
// window channel of the user output layer.
#include "desktop/desktop.h"

#include "commands/channel.h"
#include "desktop/geometry.h"
#include "desktop/keypoll.h"
#include "desktop/lineedit.h"
#include "desktop/popup.h"
#include "desktop/screen.h"
#include "desktop/term.h"
#include "desktop/window.h"
#include "kernel/box.h"
#include "kernel/hooks.h"
#include "kernel/standing.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cstring>

namespace vm {

namespace {
// The kernel hooks carry windows as void pointers; the cast holds only for records of type win_t,
// such as those from alloc_window.
win_t* rec(void* w) { return static_cast<win_t*>(w); }

// A standing window (Monitor, Console, Sysop) is placed as its task starts,
// so the windows get their numbers in the order of the tasks.
bool open_standing(win_t* w) {
    tcb* t = curtcb();
    // An open window counts as success. While a popup is up nothing is opened; console_text and
    // ch_put try again with later output.
    if (!w || w->isopen || !t || scr.popups) return w && w->isopen;
    const int g = standing_geom(t->name);
    if (g < 0) return false;
    placewin(w, wingeom(g));
    return openwin(w, winrefresh, t->name, ringsize_of(wingeom(g)), t->flags & TF_FOCUS) == 0;
}

void* alloc_window() {
    win_t* w = newwinrec("edst");
    // The result is ignored on purpose of the return value: a task without a standing window still
    // gets its record, unopened, and can place it itself through curwin.
    open_standing(w);
    return w;
}

void close_window(void* w) {
    if (!w) return;
    // The owner's boxes go first, while the window they belong to is still open.
    close_boxes_of(rec(w)->owner);
    wclose(rec(w));
}

int refresh(void* w, int full) {
    win_t* p = rec(w);
    // Returns 1 when there is nothing to draw with; otherwise the window's own refresh function
    // decides the result.
    if (!p || !p->isopen || !p->refresh) return 1;
    return p->refresh(p, full);
}

// A closed window reports 0, so it never asks for a redraw.
int window_dirty(void* w) { return w && rec(w)->isopen ? rec(w)->dirty : 0; }
void clear_dirty(void* w, int v) {
    if (w) rec(w)->dirty = std::uint16_t(v);
}
int window_number(void* w) { return w && rec(w)->isopen ? rec(w)->number : -1; }
int popup_open() { return scr.popups; }

// ---- the trace window ---------------------------------------------------------------
void console_text(const char* text, unsigned len) {
    win_t* w = curwin();
    open_standing(w);
    // The length rules, not a terminating zero. The cast keeps bytes above 127 from becoming
    // negative character values.
    for (unsigned i = 0; i < len; ++i) winputc(w, static_cast<unsigned char>(text[i]));
}

void console_clock(const char* time) {
    win_t* w = curwin();
    if (!w || !w->isopen || w->width < 16) return;
    // Written into the top row, ending short of the right corner: with right at 79, an
    // eight-character time fills columns 68 to 75.
    wtext(w, w->right - 3 - int(strlen(time)), w->top, time, frame_attr(w));
    scr_flush();
}

// ---- the window channel ---------------------------------------------------------------
void ch_put(int c) {
    win_t* w = curwin();
    if (!w) return;
    if (!w->ring) open_standing(w);
    winputc(w, c & 0xFF);
}

int ch_getkey() {
    if (tasknum() < 0) return 0;
    win_t* w = curwin();
    if (w && w->isopen) {
        // Draws pending output first, so a prompt is visible before the key is asked for.
        winrefresh(w, 0);
        scr_flush();
    }
    return t_getkey();
}

int ch_keywaiting() {
    tcb* t = curtcb();
    // Only peeks: keyrd is not moved, so the same key is still delivered by ch_getkey.
    return (t && t->keywr != t->keyrd) ? t->keys[t->keyrd] : 0;
}

void ch_flush() {
    win_t* w = curwin();
    if (w && w->isopen && w->dirty) {
        // Without new output the redraw is skipped, which makes frequent flushes cheap.
        w->dirty = 0;
        winrefresh(w, 0);
        scr_flush();
    }
}

int ch_readline(char* buf, int max, int keepend, int echo) {
    if (tasknum() < 0 || max < 1) {
        // With no room even for the terminating zero, buf is left untouched.
        if (max > 0) buf[0] = 0;
        return 0;
    }
    // A cancelled line (Esc) is an empty line.
    if (inputline_win(buf, max, keepend, echo) == 27) {
        buf[0] = 0;
        if (keepend && max > 0) strcpy(buf, "\n");
    }
    // A kept line end is counted: "ab" with its newline gives 3.
    return int(strlen(buf));
}

void install_hooks() {
    hooks.alloc_window = alloc_window;
    hooks.close_window = close_window;
    hooks.refresh = refresh;
    hooks.window_dirty = window_dirty;
    hooks.clear_dirty = clear_dirty;
    hooks.window_number = window_number;
    hooks.screen_flush = scr_flush;
    hooks.popup_open = popup_open;
    hooks.keypoll = keypoll;
    hooks.desktop = desktop_main;
    standing.start = desktop_start;
    standing.command = desktop_command;
    console_hooks.window = console_text;
    console_hooks.clock = console_clock;
    // The functions are matched by position, so their order must follow the members of window_ops.
    window_channel = window_ops{ch_put, ch_getkey, ch_keywaiting, ch_flush, ch_readline};
}

// These globals outlive an installation; clearing them keeps old keys, commands and focus requests
// out of the next one.
void reset_state() {
    wintab_reset();
    kbd_clear();
    deskcmd = 0;
    switchreq = -1;
}
} // namespace

void install_desktop() {
    reset_state();
    if (term_start() != 0) {
        // No terminal could be started, so the desktop runs on a screen held in memory, and
        // term_end is not registered because there is nothing to restore.
        screen_init(80, box.opt_c25 ? 25 : 50, box.opt_mono);
        scr.headless = true;
    } else {
        on_exit_handler(term_end);
    }
    install_hooks();
}

void install_desktop_headless(int width, int lines) {
    reset_state();
    screen_init(width, lines, false);
    scr.headless = true;
    install_hooks();
}

} // namespace vm
