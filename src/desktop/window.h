// window.h — console windows: the record every console task and pop-up box
// has, the 50-entry window table, and the operations on windows.
//
// A task's window keeps its text in a ring; output only goes into the ring
// and raises the dirty count, and the scheduler's refresh calls the window's
// refresh callback to draw it (never a yielding call). Cells are drawn only
// where the owner map names the window, so a covered window cannot spoil the
// window above it.
#pragma once

#include <cstdint>

namespace vm {

constexpr int MAXWINDOWS = 50;     // window numbers 0..49
constexpr int NAMELEN = 15;

struct win_t;
using refresh_fn = int (*)(win_t* w, int full);   // 0: could not bring it up to date

struct win_t {
    std::int16_t line;             // output position inside the frame (text windows)
    std::int16_t column;
    const char* editline;          // field of the line editor, shown by refreshes
    std::uint16_t ringsize;
    std::uint16_t wr;              // next write position in the ring
    std::uint16_t wraps;
    std::uint16_t dirty;           // output since the last refresh
    win_t* prev;                   // pop-ups: the window current before it opened
    char* ring;                    // tag "winb"
    std::uint16_t* saved;          // pop-ups: cells under the box (tag "popu")
    char name[NAMELEN + 1];
    refresh_fn refresh;
    std::uint8_t number;
    std::uint8_t popup;
    std::uint8_t stack;            // stacking position, 0 = bottom
    std::uint8_t curx, cury;       // relative to the window; cury 255 = hidden
    std::uint8_t left, top, right, bottom;
    std::uint8_t sleft, stop, sright, sbottom;   // other size of the maximise toggle
    std::uint8_t width, height;
    std::int16_t frame;            // 1 framed
    // Beside the record of the design: whose window it is and whether it is
    // in the table (number 0 is a valid number, so it cannot tell).
    std::uint8_t owner;            // task number
    std::uint8_t isopen;
};

constexpr std::uint8_t CURSOR_HIDDEN = 255;

// ---- the table -------------------------------------------------------------------
extern win_t* wintab[MAXWINDOWS];
int wincount();                    // highest used number + 1
win_t* curwin();                   // the calling task's window (or the one being refreshed)
win_t* focuswin();
int focusnum();                    // number of the window with the focus, -1 none

win_t* newwinrec(const char* tag); // zeroed record, frame 1, owned by the current task
int wopen(win_t* w);               // 0, or -1 "windows full" (level 2)
void wclose(win_t* w);
void tofront(int number);
void rebuild_owners();
void maxtoggle(int number);
void setfocus(int number);         // focus, front, full redraw; window 1 when none
int preparewin(refresh_fn cb, const char* name, unsigned ringsize);  // current task's window
int openwin(win_t* w, refresh_fn cb, const char* name, unsigned ringsize, bool focus);
void want_redraw();                // a full redraw of every window
bool redraw_wanted();
void redraw_done();                // the desktop background was redrawn in full

// ---- drawing (cells owned by the window only) -----------------------------------------
// Attributes are attribute bytes; attr(n) picks entry n of the colour set.
std::uint8_t attr(int colour);
void wcell(win_t* w, int x, int y, std::uint8_t ch, std::uint8_t a);   // absolute coordinates
void wtext(win_t* w, int x, int y, const char* text, std::uint8_t a);
void wfill(win_t* w, std::uint8_t a);
void wframe(win_t* w, std::uint8_t a, const char* title);
void wcursor(win_t* w, int col, int row);   // relative; row CURSOR_HIDDEN hides it
std::uint8_t frame_attr(const win_t* w);    // focused / unfocused frame

// ---- text windows -----------------------------------------------------------------------
void winputc(win_t* w, int c);
void winputs(win_t* w, const char* text);
void winclear(win_t* w);           // empty the ring (line, write index, wraps 0)
int winrefresh(win_t* w, int full);  // the text window refresh callback
int desktop_refresh(win_t* w, int full);

// For tests: forget every window and the focus.
void wintab_reset();

} // namespace vm
