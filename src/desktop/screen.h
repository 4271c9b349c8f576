// screen.h — the box's own copy of the text screen: one character and one
// attribute per cell, the owner map that says which window may draw a cell,
// the colour set and the screen-saver state.
//
// Every drawing operation writes only this copy; the terminal layer (term.h)
// shows it on the real terminal when the screen is flushed. Headless (start
// option /N, or standard output not a terminal) the copy is all there is.
#pragma once

#include <cstdint>

namespace vm {

constexpr int MAXCOLS = 200;
constexpr int MAXLINES = 100;
constexpr int NOOWNER = 255;       // owner of move/resize preview cells

// Attribute numbers of the colour set (index into scr.colours).
enum : int {
    C_DESKTOP = 0, C_TEXT = 1, C_CTRL = 2, C_FOCUSFRAME = 5, C_FRAME = 6,
    C_BOXFRAME = 7, C_BOXTEXT = 8, C_ESCHINT = 13, NCOLOURS = 22
};

struct screen_t {
    int width = 80;
    int lines = 25;
    bool headless = true;          // nothing reaches a terminal
    bool blank = false;            // screen saver: no drawing reaches the copy
    std::int32_t wake = 0;         // UTC second after which the saver blanks, 0 not armed
    int popups = 0;                // open pop-up boxes
    std::uint8_t colours[NCOLOURS] = {};
    std::uint16_t cells[MAXLINES][MAXCOLS] = {};   // attribute << 8 | character
    std::uint8_t owner[MAXLINES][MAXCOLS] = {};
    int curx = 0, cury = 0;        // hardware cursor
    bool curshown = false;
    bool full = true;              // the terminal must repaint everything
};

extern screen_t scr;

// Sets up the copy for a screen of the given size (out-of-range sizes become
// 80 x 25), chooses the colour set and clears copy and owner map.
void screen_init(int width, int lines, bool mono);

void scr_put(int x, int y, std::uint8_t ch, std::uint8_t attr);  // raw cell, no owner check
std::uint16_t scr_get(int x, int y);
void scr_clear(std::uint16_t cell);      // the whole copy
void scr_cursor(int x, int y, bool shown);
void scr_flush();                        // show the copy on the terminal (if any)

// Text of one screen row as stored (for tests and the README capture).
void scr_row(int y, char* out, int size);

// Screen saver: a key wakes it, the desktop checks it on every pass.
void saver_wake();
void saver_check();
void saver_blank();

} // namespace vm
