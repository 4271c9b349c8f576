// Terminal input to key codes, and key codes to what the keyboard poll does.
#include "desktop/keys.h"

#define NCURSES_NOMACROS
#include <curses.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vm {
namespace {

// Checks how terminal bytes and curses codes become 16-bit key codes, and how those are sorted
// into focus keys, commands, the exit key and plain input. This helper turns a byte string into
// the integer input decode_keys() takes and returns the keys it produced, at most 16. The byte
// tests go through it; curses codes don't fit a byte and are passed directly. The last test starts
// from finished key codes and needs no decoding.
std::vector<std::uint16_t> decode(const std::string& bytes) {
    std::vector<int> in(bytes.begin(), bytes.end());
    // Where char is signed, "\xE4" would arrive as -28; the mask makes it 228, the byte the
    // terminal sent.
    for (int& c : in) c &= 0xFF;
    std::uint16_t out[16];
    const int n = decode_keys(in.data(), int(in.size()), out, 16);
    return {out, out + n};
}

struct seq { const char* name; std::string bytes; std::uint16_t key; };

TEST(KeyDecode, TerminalSequencesGiveThePcKeyCodes) {
    // Keys without a character have their code in the upper byte and 0 below. Function keys count
    // up from a base for each modifier: 0x3B plain, 0x54 Shift, 0x5E Ctrl, 0x68 Alt. Ctrl-F3 is
    // therefore 0x5E + 2 = 0x60, giving 0x6000. In the sequences the number after the semicolon is
    // the modifier: 2 Shift, 3 Alt, 5 Ctrl, 6 Ctrl with Shift.
    const seq table[] = {
        {"F1 vt100", "\033OP", 0x3B00},
        {"F4 vt100", "\033OS", 0x3E00},
        {"F5", "\033[15~", 0x3F00},
        {"F6", "\033[17~", 0x4000},
        {"F10", "\033[21~", 0x4400},
        {"F1 linux console", "\033[[A", 0x3B00},
        {"Shift-F1", "\033[1;2P", 0x5400},
        {"Shift-F10", "\033[21;2~", 0x5D00},
        {"Ctrl-F3", "\033[1;5R", 0x6000},
        {"Ctrl-F5", "\033[15;5~", 0x6200},
        {"Ctrl-F7", "\033[18;5~", 0x6400},
        {"Alt-F3", "\033[1;3R", 0x6A00},
        {"Alt-F5", "\033[15;3~", 0x6C00},
        {"Alt-F3 as ESC prefix", "\033\033OR", 0x6A00},
        {"Ctrl-Shift-F3 counts as Ctrl", "\033[1;6R", 0x6000},
        {"Alt-X", "\033x", 0x2D00},
        {"Alt-x upper", "\033X", 0x2D00},
        {"Alt-K", "\033k", 0x2500},
        {"Alt-Z", "\033z", 0x2C00},
        {"Alt-1", "\0331", 0x7800},
        {"Alt-0", "\0330", 0x8100},
        {"Up", "\033[A", 0x4800},
        {"Up application mode", "\033OA", 0x4800},
        {"Shift-Up", "\033[1;2A", 0x4838},
        {"Shift-Right", "\033[1;2C", 0x4D36},
        {"Left", "\033[D", 0x4B00},
        {"Home", "\033[H", 0x4700},
        {"Home tilde", "\033[1~", 0x4700},
        {"End", "\033[F", 0x4F00},
        {"Del", "\033[3~", 0x5300},
        {"PgDn", "\033[6~", 0x5100},
        {"Enter CR", "\r", 0x1C0D},
        {"Enter LF", "\n", 0x1C0D},
        {"Backspace DEL", "\177", 0x0E08},
        {"Backspace BS", "\b", 0x0E08},
        {"Tab", "\t", 0x0F09},
        {"Esc alone", "\033", 0x011B},
        {"Ctrl-Y", "\031", 0x0019},
        {"letter", "j", 'j'},
        {"8-bit character", "\xE4", 0xE4},
    };
    for (const seq& s : table) {
        const auto keys = decode(s.bytes);
        // Exactly one key for each sequence; a split one would give Esc followed by loose
        // characters. ASSERT also keeps keys[0] valid below.
        ASSERT_EQ(keys.size(), 1u) << s.name;
        EXPECT_EQ(keys[0], s.key) << s.name;
    }
}

TEST(KeyDecode, BurstsSplitIntoKeys) {
    // The sequence ends at its final letter R, and what follows is ordinary input.
    EXPECT_EQ(decode("\033[1;5Rab"), (std::vector<std::uint16_t>{0x6000, 'a', 'b'}));
    EXPECT_EQ(decode("\033\033"), (std::vector<std::uint16_t>{0x011B, 0x011B}));
    // Alt has no code for the minus sign, so the two bytes stay separate keys.
    EXPECT_EQ(decode("\033-"), (std::vector<std::uint16_t>{0x011B, '-'}));
    // An unknown sequence is swallowed, never typed into a field.
    EXPECT_EQ(decode("\033[99~x"), (std::vector<std::uint16_t>{'x'}));
    // A sequence that breaks off gives no key at all; its digits don't turn up as typed
    // characters.
    EXPECT_EQ(decode("\033[1;5"), (std::vector<std::uint16_t>{}));
}

TEST(KeyDecode, CursesKeyCodes) {
    // The function key numbers here go up by 12 for Shift, 24 for Ctrl and 48 for Alt: KEY_F(27)
    // is 24 + 3, so Ctrl-F3, and KEY_F(51) is 48 + 3, so Alt-F3.
    const struct { int code; std::uint16_t key; } table[] = {
        {KEY_F(1), 0x3B00}, {KEY_F(10), 0x4400}, {KEY_F(13), 0x5400}, {KEY_F(27), 0x6000},
        {KEY_F(51), 0x6A00}, {KEY_UP, 0x4800}, {KEY_SR, 0x4838}, {KEY_SRIGHT, 0x4D36},
        {KEY_DC, 0x5300}, {KEY_BACKSPACE, 0x0E08}, {KEY_ENTER, 0x1C0D},
    };
    for (const auto& t : table) {
        std::uint16_t out[2];
        const int in[] = {t.code};
        ASSERT_EQ(decode_keys(in, 1, out, 2), 1) << t.code;
        EXPECT_EQ(out[0], t.key) << t.code;
    }
}

TEST(KeyClass, FunctionAndAltKeys) {
    // The value of a function key is its number plus 10 for Shift, 20 for Ctrl or 30 for Alt, so
    // Ctrl-F7 gives 27. Alt with a letter or digit gives that character, letters as capitals.
    // Plain keys give 0.
    const struct { std::uint16_t key; keyclass cls; int value; } table[] = {
        {key_f(1, KM_NONE), KC_FOCUS, 1},
        {key_f(10, KM_NONE), KC_FOCUS, 10},
        {key_f(1, KM_SHIFT), KC_COMMAND, 11},
        {key_f(10, KM_SHIFT), KC_COMMAND, 20},
        {key_f(3, KM_CTRL), KC_COMMAND, 23},
        {key_f(7, KM_CTRL), KC_COMMAND, 27},
        {key_f(3, KM_ALT), KC_COMMAND, 33},
        {key_f(10, KM_ALT), KC_COMMAND, 40},
        {key_alt('x'), KC_COMMAND, 'X'},
        {key_alt('A'), KC_COMMAND, 'A'},
        {key_alt('N'), KC_COMMAND, 'N'},
        {key_alt('1'), KC_COMMAND, '1'},
        {key_alt('9'), KC_COMMAND, '9'},
        {key_alt('0'), KC_COMMAND, '0'},
        {key_alt('K'), KC_EXIT, 'K'},
        {K_ENTER, KC_PLAIN, 0},
        {K_UP, KC_PLAIN, 0},
        {'x', KC_PLAIN, 0},
        {0x1F73, KC_PLAIN, 0},   // 's' with its scan code: a character, not Alt-S
    };
    for (const auto& t : table) {
        // Starts at a value no row expects, so classify_key() has to set it for plain keys too.
        int value = -1;
        EXPECT_EQ(classify_key(t.key, value), t.cls) << std::hex << t.key;
        EXPECT_EQ(value, t.value) << std::hex << t.key;
    }
}

} // namespace
} // namespace vm
