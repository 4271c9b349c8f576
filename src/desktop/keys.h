// keys.h — key codes in the form of the PC keyboard service (scan code in the
// high byte, character in the low byte), how terminal input is turned into
// them, and how the keyboard poll classifies them.
//
// Function keys and arrows come from the terminal as escape sequences (or as
// curses key codes where the terminal description knows them); Alt with a key
// comes as ESC followed by the key. Shift with an arrow gives the digit of the
// keypad key beside the arrow's scan code, as the PC keyboard does.
#pragma once

#include <cstdint>

namespace vm {

constexpr std::uint16_t K_ENTER = 0x1C0D, K_ESC = 0x011B, K_BS = 0x0E08, K_TAB = 0x0F09;
constexpr std::uint16_t K_UP = 0x4800, K_DOWN = 0x5000, K_LEFT = 0x4B00, K_RIGHT = 0x4D00;
constexpr std::uint16_t K_SUP = 0x4838, K_SDOWN = 0x5032, K_SLEFT = 0x4B34, K_SRIGHT = 0x4D36;
constexpr std::uint16_t K_HOME = 0x4700, K_END = 0x4F00, K_PGUP = 0x4900, K_PGDN = 0x5100;
constexpr std::uint16_t K_INS = 0x5200, K_DEL = 0x5300;

enum keymod { KM_NONE = 0, KM_SHIFT = 1, KM_CTRL = 2, KM_ALT = 3 };
std::uint16_t key_f(int n, keymod mod);   // F1..F10 with a modifier
std::uint16_t key_alt(char c);            // Alt with a letter or digit, 0 for others

// A burst of terminal input as read: bytes 0..255, or curses key codes
// (256 and above). Returns the number of key codes written to out.
int decode_keys(const int* in, int n, std::uint16_t* out, int max);

// What the keyboard poll does with a key.
enum keyclass { KC_PLAIN, KC_FOCUS, KC_COMMAND, KC_EXIT };
// KC_FOCUS: value 1..10; KC_COMMAND: 11..40 for Shift/Ctrl/Alt-F1..F10, or
// 'A'..'Z' / '0'..'9' for Alt with a letter or digit; KC_EXIT: Alt-K.
keyclass classify_key(std::uint16_t code, int& value_r);

} // namespace vm
