// Curses output of the screen copy and key input from the terminal.
#include "desktop/term.h"

#include "desktop/keypoll.h"
#include "desktop/keys.h"
#include "desktop/screen.h"
#include "kernel/box.h"
#include "kernel/iowait.h"

#define NCURSES_NOMACROS
// Must stand before the include of curses.h, which then declares cchar_t and the wide-character
// calls used by put_cell().
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace vm {

namespace {
// Compares the screen copy with what was last handed to curses and writes only the cells that
// differ, in Unicode on a UTF-8 terminal and otherwise through curses' line-drawing set or plain
// letters. Input runs the other way: a watch on standard input calls read_keys(), which decodes
// what has arrived and pushes it into the keyboard buffer. Suspending gives the terminal away and
// stops drawing until term_resume() repaints everything.
SCREEN* term = nullptr;
bool suspended = false;
struct termios shell_tio;
// Last value written for each cell; it says nothing about the terminal after another program has
// used it, hence the full repaint on resume.
std::uint16_t drawn[MAXLINES][MAXCOLS];
bool colours = false;
bool utf8 = false;

// Code page 437, characters 128..255.
const char16_t cp437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// PC colour numbers 0..7 in curses order.
const short pc_colour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                            COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Pair 0 is white on black, the terminal's default; the others follow.
short pair_of(int fg, int bg) { return short(bg * 8 + (7 - fg)); }

void init_pairs() {
    // Eight foregrounds on eight backgrounds need 64 pairs; with fewer, attr_of() falls back to
    // bold and reverse.
    colours = has_colors() && start_color() == OK && COLOR_PAIRS >= 64;
    if (!colours) return;
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 8; ++fg)
            if (pair_of(fg, bg)) init_pair(pair_of(fg, bg), pc_colour[fg], pc_colour[bg]);
}

// 0x1F splits into foreground 7, background 1 and bold, which gives pair 8. The top bit is
// ignored. Without colours, a background other than 0 shows as reverse, so 0x70 still stands out
// from 0x07.
chtype attr_of(std::uint8_t a) {
    const int fg = a & 7, bg = (a >> 4) & 7;
    chtype r = (a & 8) ? A_BOLD : A_NORMAL;
    if (colours) r |= COLOR_PAIR(pair_of(fg, bg));
    else if (bg) r |= A_REVERSE;
    return r;
}

chtype cell_of(std::uint16_t cell) {
    const int g = term_glyph(std::uint8_t(cell & 0xFF));
    chtype ch;
    // term_glyph() lets these frame and block codes through unchanged so that they can be replaced
    // here by the terminal's own line-drawing characters.
    switch (g) {
    case 218: ch = ACS_ULCORNER; break;
    case 191: ch = ACS_URCORNER; break;
    case 192: ch = ACS_LLCORNER; break;
    case 217: ch = ACS_LRCORNER; break;
    case 196: ch = ACS_HLINE; break;
    case 179: ch = ACS_VLINE; break;
    case 197: ch = ACS_PLUS; break;
    case 195: ch = ACS_LTEE; break;
    case 180: ch = ACS_RTEE; break;
    case 194: ch = ACS_TTEE; break;
    case 193: ch = ACS_BTEE; break;
    case 176: case 177: case 178: ch = ACS_CKBOARD; break;
    case 219: ch = ACS_BLOCK; break;
    default: ch = chtype(g); break;
    }
    return ch | attr_of(std::uint8_t(cell >> 8));
}

// The last cell of the screen is inserted rather than written: writing it
// would scroll the terminal.
void put_cell(int y, int x, std::uint16_t cell) {
    const auto ch = std::uint8_t(cell & 0xFF);
    const bool last = y == LINES - 1 && x == COLS - 1;
    // Codes below 128 take this path on UTF-8 terminals too, so control characters still pass
    // through term_glyph().
    if (!utf8 || ch < 128) {
        if (last) mvwinsch(stdscr, y, x, cell_of(cell));
        else mvwaddch(stdscr, y, x, cell_of(cell));
        return;
    }
    const chtype a = attr_of(std::uint8_t(cell >> 8));
    // The table starts at 128, so corner 218 reads entry 90, which is 0x250C.
    wchar_t wc[2] = {wchar_t(cp437[ch - 128]), 0};
    cchar_t cc;
    // setcchar() takes the colour pair as a separate argument, so the colour bits are removed from
    // the attributes.
    setcchar(&cc, wc, a & A_ATTRIBUTES & ~A_COLOR, short(PAIR_NUMBER(a)), nullptr);
    if (last) mvwins_wch(stdscr, y, x, &cc);
    else mvwadd_wch(stdscr, y, x, &cc);
}

void read_keys(int fd, short, void*) {
    int burst[64];
    int n = 0;
    // While suspended, curses has left the screen and wgetch() would bring it back, so the bytes
    // are read directly. A failed read gives -1 and adds nothing.
    if (suspended) {
        unsigned char buf[64];
        const ssize_t got = read(fd, buf, sizeof buf);
        for (ssize_t i = 0; i < got; ++i) burst[n++] = buf[i];
    } else {
        // The count is tested before reading, so a 65th key is not taken and lost. ERR means no
        // input is waiting, as nodelay() is set.
        for (int c; n < 64 && (c = wgetch(stdscr)) != ERR;) burst[n++] = c;
    }
    std::uint16_t keys[64];
    const int k = decode_keys(burst, n, keys, 64);
    for (int i = 0; i < k; ++i) kbd_push(keys[i]);
}
} // namespace

int term_glyph(unsigned char ch) {
    if (ch == 0) return ' ';
    // Code 3 becomes 'C', that is 64 + 3.
    if (ch < 32) return '@' + ch;      // shown in the control-character colour
    if (ch == 127) return '?';
    if (ch < 127) return ch;
    switch (ch) {
    case 218: case 191: case 192: case 217: case 196: case 179: case 197: case 195:
    case 180: case 194: case 193: case 176: case 177: case 178: case 219: return ch;
    case 132: case 131: case 133: case 160: return 'a';
    case 148: case 147: case 149: case 162: return 'o';
    case 129: case 150: case 151: case 163: return 'u';
    case 130: case 136: case 137: case 138: return 'e';
    case 142: return 'A';
    case 153: return 'O';
    case 154: return 'U';
    case 225: return 's';
    default: return '.';
    }
}

int term_start() {
    // Both directions must be a terminal; with either one redirected, the box stays headless.
    if (box.opt_novideo || !isatty(STDOUT_FILENO) || !isatty(STDIN_FILENO)) return -1;
    // The locale tells curses whether the terminal takes UTF-8, so that frame
    // characters are drawn as such instead of through the alternate set.
    setlocale(LC_CTYPE, "");
    term = newterm(nullptr, stdout, stdin);
    if (!term) return -1;
    utf8 = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    // In raw mode Ctrl-C arrives as a key instead of a signal, and nonl() keeps Enter as 13, apart
    // from line feed 10.
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    // A lone Esc is held back only 25 ms while curses waits to see whether a function-key sequence
    // follows.
    set_escdelay(25);
    curs_set(0);
    init_pairs();
    int lines = LINES;
    if (box.opt_c25 && lines > 25) lines = 25;
    screen_init(COLS, lines, box.opt_mono);
    scr.headless = false;
    scr.full = true;
    // Comes last, because read_keys() depends on the curses modes set above.
    add_watch(STDIN_FILENO, POLLIN, read_keys, nullptr);
    return 0;
}

void term_end() {
    if (!term) return;
    del_watch(STDIN_FILENO);
    // A single-key suspension changed line buffering and echo, so the shell's settings are put
    // back first.
    if (suspended) tcsetattr(STDIN_FILENO, TCSANOW, &shell_tio);
    curs_set(1);
    endwin();
    delscreen(term);
    term = nullptr;
    suspended = false;
    scr.headless = true;
}

void term_draw() {
    if (!term || suspended) return;
    const bool full = scr.full;
    scr.full = false;
    for (int y = 0; y < scr.lines && y < LINES; ++y)
        for (int x = 0; x < scr.width && x < COLS; ++x) {
            const std::uint16_t c = scr.cells[y][x];
            if (!full && drawn[y][x] == c) continue;
            drawn[y][x] = c;
            put_cell(y, x, c);
        }
    // Makes curses clear and repaint the whole terminal at the next refresh, since its own record
    // of the contents may no longer be true.
    if (full) clearok(curscr, TRUE);
    if (scr.curshown) {
        curs_set(1);
        // Placed after the cell loop because writing cells moves the cursor.
        wmove(stdscr, scr.cury, scr.curx);
    } else {
        curs_set(0);
    }
    wrefresh(stdscr);
}

void term_beep() {
    if (term && !suspended) beep();
}

void term_suspend(bool onekey) {
    if (!term || suspended) return;
    // Saves the curses modes for reset_prog_mode() in term_resume(), so it must run before
    // endwin() changes them.
    def_prog_mode();
    endwin();
    // Read after endwin(), so these are the shell's settings and not those of curses.
    tcgetattr(STDIN_FILENO, &shell_tio);
    suspended = true;
    if (!onekey) {
        // A program of its own reads the terminal now.
        del_watch(STDIN_FILENO);
        return;
    }
    // A single key brings the box back: no line buffering, no echo.
    struct termios t = shell_tio;
    t.c_lflag &= tcflag_t(~(ICANON | ECHO));
    // A read returns as soon as one byte is there, with no time limit.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
}

void term_resume() {
    if (!term || !suspended) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &shell_tio);
    // Must be cleared before term_draw(), which does nothing while suspended.
    suspended = false;
    add_watch(STDIN_FILENO, POLLIN, read_keys, nullptr);
    reset_prog_mode();
    scr.full = true;
    term_draw();
}

} // namespace vm
