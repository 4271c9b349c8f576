// The screen copy: cells, owner map and colour set.
#include "desktop/screen.h"

#include "desktop/term.h"

#include <cstring>

namespace vm {

// Holds the screen as an array of cells that drawing code changes through bounds-checked calls and
// that scr_flush() passes to the terminal layer unless headless. screen_init() sets the size
// first, since the bounds checks depend on it.
screen_t scr;

namespace {
// Colour and monochrome sets; the entries not listed by the desktop stay as
// in the colour table's neighbours so that no attribute is 0 by accident.
const std::uint8_t colour_set[NCOLOURS] = {0x07, 0x70, 0x74, 0x70, 0x70, 0x2F, 0x6F, 0x17, 0x1F, 0x70, 0x70,
                                           0x70, 0x70, 0x2F, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70};
const std::uint8_t mono_set[NCOLOURS] = {0x07, 0x07, 0x70, 0x07, 0x07, 0x0F, 0x07, 0x70, 0x70, 0x07, 0x07,
                                         0x07, 0x07, 0x0F, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07};

bool on_screen(int x, int y) { return x >= 0 && y >= 0 && x < scr.width && y < scr.lines; }
} // namespace

void screen_init(int width, int lines, bool mono) {
    // Width and lines fall back separately: 30 x 50 becomes 80 x 50.
    scr.width = (width < 40 || width > MAXCOLS) ? 80 : width;
    scr.lines = (lines < 10 || lines > MAXLINES) ? 25 : lines;
    memcpy(scr.colours, mono ? mono_set : colour_set, NCOLOURS);
    scr.blank = false;
    scr.wake = 0;
    scr.popups = 0;
    memset(scr.owner, 0, sizeof scr.owner);
    scr_clear(std::uint16_t(scr.colours[C_DESKTOP] << 8 | ' '));
    scr.curshown = false;
}

// Attribute 0x1F with character 0x41 is stored as 0x1F41. While the screen is blank the cell is
// dropped, not kept for later, so waking needs a full redraw.
void scr_put(int x, int y, std::uint8_t ch, std::uint8_t attr) {
    if (scr.blank || !on_screen(x, y)) return;
    scr.cells[y][x] = std::uint16_t(attr << 8 | ch);
}

std::uint16_t scr_get(int x, int y) { return on_screen(x, y) ? scr.cells[y][x] : 0; }

// Fills the whole array, not just the visible part, and works even while the screen is blank.
void scr_clear(std::uint16_t cell) {
    for (int y = 0; y < MAXLINES; ++y)
        for (int x = 0; x < MAXCOLS; ++x) scr.cells[y][x] = cell;
    scr.full = true;
}

void scr_cursor(int x, int y, bool shown) {
    scr.curshown = shown && on_screen(x, y);
    scr.curx = x;
    scr.cury = y;
}

void scr_flush() {
    if (!scr.headless) term_draw();
}

void scr_row(int y, char* out, int size) {
    int n = 0;
    for (int x = 0; x < scr.width && n < size - 1 && on_screen(x, y); ++x) {
        const char c = char(scr.cells[y][x] & 0xFF);
        // A zero cell becomes a space, or the string would end early.
        out[n++] = c ? c : ' ';
    }
    if (size > 0) out[n] = 0;
}

} // namespace vm
