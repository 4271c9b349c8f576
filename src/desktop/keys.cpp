// Terminal input to key codes, and key codes to the poll's classes.
#include "desktop/keys.h"

#define NCURSES_NOMACROS
#include <curses.h>

#include <cctype>
#include <cstring>

namespace vm {

namespace {
// Scan codes of the letter keys, 'A'..'Z'.
const std::uint8_t letter_scan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                      0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                      0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The named keys get their scan code in the high byte. Other bytes keep a zero scan code, and
// their non-zero low byte makes classify_key treat them as plain keys.
std::uint16_t plain_byte(int c) {
    switch (c) {
    case 13: case 10: return K_ENTER;
    case 127: case 8: return K_BS;
    case 9: return K_TAB;
    case 27: return K_ESC;
    default: return std::uint16_t(c & 0xFF);
    }
}

// Modifier parameter of an xterm sequence (1 + bits: 1 shift, 2 alt, 4 ctrl).
keymod modifier(int m) {
    // One modifier wins, Ctrl before Alt before Shift: 6 gives bits 5, Shift and Ctrl together,
    // and is reported as Ctrl. A missing parameter arrives as 0 and means none.
    if (m < 2) return KM_NONE;
    const int bits = m - 1;
    if (bits & 4) return KM_CTRL;
    if (bits & 2) return KM_ALT;
    return KM_SHIFT;
}

// Modifiers without a code of their own are dropped, so Alt-Up is plain Up. Ctrl matters only for
// left and right.
std::uint16_t arrow(char dir, keymod mod) {
    const bool shift = mod == KM_SHIFT;
    switch (dir) {
    case 'A': return shift ? K_SUP : K_UP;
    case 'B': return shift ? K_SDOWN : K_DOWN;
    case 'C': return mod == KM_CTRL ? 0x7400 : shift ? K_SRIGHT : K_RIGHT;
    case 'D': return mod == KM_CTRL ? 0x7300 : shift ? K_SLEFT : K_LEFT;
    case 'H': return K_HOME;
    case 'F': return K_END;
    default: return 0;
    }
}

std::uint16_t tilde_key(int num, keymod mod) {
    switch (num) {
    case 1: case 7: return K_HOME;
    case 2: return K_INS;
    case 3: return K_DEL;
    case 4: case 8: return K_END;
    case 5: return K_PGUP;
    case 6: return K_PGDN;
    // The terminal's numbering skips 16, hence the two offsets: 15 is F5 and 17 is F6.
    case 11: case 12: case 13: case 14: case 15: return key_f(num - 10, mod);
    case 17: case 18: case 19: case 20: case 21: return key_f(num - 11, mod);
    default: return 0;
    }
}

// An escape sequence starting at in[i] (in[i] is ESC). Returns the number of
// values used, 0 when it is not a sequence; key_r gets the key (0: none).
int sequence(const int* in, int n, int i, bool alt, std::uint16_t& key_r) {
    key_r = 0;
    // An ESC that ends the burst is no sequence; the caller then reports it as the Esc key.
    if (i + 1 >= n) return 0;
    const int intro = in[i + 1];
    if (intro == 'O' && i + 2 < n) {
        const int f = in[i + 2];
        if (f >= 'P' && f <= 'S') key_r = key_f(f - 'P' + 1, alt ? KM_ALT : KM_NONE);
        else key_r = arrow(char(f), alt ? KM_ALT : KM_NONE);
        return 3;
    }
    if (intro != '[') return 0;
    int j = i + 2;
    if (j < n && in[j] == '[') {   // the Linux console's F1..F5
        if (j + 1 < n && in[j + 1] >= 'A' && in[j + 1] <= 'E') key_r = key_f(in[j + 1] - 'A' + 1, KM_NONE);
        // If the burst ends early this may point past n, which simply ends the caller's loop.
        return j + 2 - i;
    }
    // ESC [ 1 ; 5 C yields params 1 and 5 with final byte C: modifier(5) is Ctrl, the key is
    // 0x7400 and six values are used.
    int params[4] = {0, 0, 0, 0}, np = 0;
    for (; j < n && ((in[j] >= '0' && in[j] <= '9') || in[j] == ';'); ++j) {
        if (in[j] == ';') {
            // The index stops at 3, so surplus parameters cannot write beyond the array.
            if (np < 3) ++np;
        } else {
            params[np] = params[np] * 10 + (in[j] - '0');
        }
    }
    if (j >= n) return j - i;      // cut short: swallow it rather than type it
    const int final = in[j];
    keymod mod = np >= 1 ? modifier(params[1]) : KM_NONE;
    // The extra leading ESC counts as Alt only if the sequence names no modifier itself.
    if (alt && mod == KM_NONE) mod = KM_ALT;
    if (final == '~') key_r = tilde_key(params[0], mod);
    else if (final >= 'P' && final <= 'S') key_r = key_f(final - 'P' + 1, mod);
    else key_r = arrow(char(final), mod);
    // An unknown final byte gives key 0 but is still consumed, so the rest of the sequence is not
    // typed as text.
    return j + 1 - i;
}

std::uint16_t curses_key(int c) {
    // curses numbers modified function keys in steps of 12. KEY_F(27) is 27 - 24 = 3 with Ctrl,
    // thus Ctrl-F3, code 0x6000, which classify_key turns into command 23.
    if (c >= KEY_F(1) && c <= KEY_F(10)) return key_f(c - KEY_F(0), KM_NONE);
    if (c >= KEY_F(13) && c <= KEY_F(22)) return key_f(c - KEY_F(12), KM_SHIFT);
    if (c >= KEY_F(25) && c <= KEY_F(34)) return key_f(c - KEY_F(24), KM_CTRL);
    if (c >= KEY_F(37) && c <= KEY_F(46)) return key_f(c - KEY_F(36), KM_CTRL);
    if (c >= KEY_F(49) && c <= KEY_F(58)) return key_f(c - KEY_F(48), KM_ALT);
    switch (c) {
    case KEY_UP: return K_UP;
    case KEY_DOWN: return K_DOWN;
    case KEY_LEFT: return K_LEFT;
    case KEY_RIGHT: return K_RIGHT;
    case KEY_SR: return K_SUP;
    case KEY_SF: return K_SDOWN;
    case KEY_SLEFT: return K_SLEFT;
    case KEY_SRIGHT: return K_SRIGHT;
    case KEY_HOME: return K_HOME;
    case KEY_END: return K_END;
    case KEY_PPAGE: return K_PGUP;
    case KEY_NPAGE: return K_PGDN;
    case KEY_IC: return K_INS;
    case KEY_DC: return K_DEL;
    case KEY_BACKSPACE: return K_BS;
    case KEY_ENTER: return K_ENTER;
    case KEY_BTAB: return K_TAB;
    default: return 0;
    }
}
} // namespace

std::uint16_t key_f(int n, keymod mod) {
    // Indexed by keymod, so the order must match that enum: none, Shift, Ctrl, Alt. Each entry is
    // the scan code of F1, and the other nine follow it.
    static const std::uint8_t base[] = {0x3B, 0x54, 0x5E, 0x68};
    if (n < 1 || n > 10) return 0;
    return std::uint16_t((base[mod] + n - 1) << 8);
}

std::uint16_t key_alt(char c) {
    const int u = toupper(static_cast<unsigned char>(c));
    // The low byte stays 0, which is how classify_key tells Alt-A from a typed letter.
    if (u >= 'A' && u <= 'Z') return std::uint16_t(letter_scan[u - 'A'] << 8);
    if (u >= '1' && u <= '9') return std::uint16_t((0x78 + u - '1') << 8);
    if (u == '0') return 0x8100;
    return 0;
}

// What an ESC means depends on the values after it, so a burst should be passed whole. Decoding
// stops when out is full, and the remaining input is not reported.
int decode_keys(const int* in, int n, std::uint16_t* out, int max) {
    int k = 0;
    for (int i = 0; i < n && k < max;) {
        const int c = in[i];
        if (c >= 256) {
            if (const std::uint16_t key = curses_key(c)) out[k++] = key;
            ++i;
            continue;
        }
        if (c != 27) {
            out[k++] = plain_byte(c);
            ++i;
            continue;
        }
        // ESC ESC sequence: Alt with a function key or arrow.
        std::uint16_t key = 0;
        // Tried before the single ESC. If no sequence follows the second ESC, the first becomes an
        // Esc key and the second is examined afresh.
        if (i + 1 < n && in[i + 1] == 27) {
            if (const int used = sequence(in, n, i + 1, true, key)) {
                if (key) out[k++] = key;
                i += 1 + used;
                continue;
            }
        }
        if (const int used = sequence(in, n, i, false, key)) {
            if (key) out[k++] = key;
            i += used;
            continue;
        }
        // Comes after the sequence test, so ESC O is Alt-O only when nothing follows it in the
        // burst. ESC x gives 0x2D00, Alt-X.
        if (i + 1 < n && in[i + 1] < 256 && key_alt(char(in[i + 1])) && isalnum(in[i + 1])) {
            out[k++] = key_alt(char(in[i + 1]));
            i += 2;
            continue;
        }
        out[k++] = K_ESC;
        ++i;
    }
    return k;
}

keyclass classify_key(std::uint16_t code, int& value_r) {
    value_r = 0;
    // Shifted arrows carry a digit in the low byte and therefore leave here as plain keys.
    if (code & 0xFF) return KC_PLAIN;
    const int scan = code >> 8;
    if (scan >= 0x3B && scan <= 0x44) return value_r = scan - 0x3B + 1, KC_FOCUS;
    // Three runs of ten without gaps: 0x54 gives 11, 0x5E gives 21, 0x68 gives 31 and 0x71 gives
    // 40.
    if (scan >= 0x54 && scan <= 0x71) return value_r = scan - 0x54 + 11, KC_COMMAND;
    if (scan >= 0x78 && scan <= 0x81) return value_r = scan == 0x81 ? '0' : '1' + scan - 0x78, KC_COMMAND;
    for (int i = 0; i < 26; ++i)
        if (letter_scan[i] == scan) {
            value_r = 'A' + i;
            return value_r == 'K' ? KC_EXIT : KC_COMMAND;
        }
    // Unmodified arrows, Home, End, Ins and Del match no range above and go to the task.
    return KC_PLAIN;
}

} // namespace vm
