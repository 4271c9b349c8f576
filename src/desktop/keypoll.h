// keypoll.h — the keyboard buffer the terminal fills, and the scheduler's
// keyboard poll that hands keys to the focused task or sets them aside as
// desktop commands.
#pragma once

#include <cstdint>

namespace vm {

constexpr int KBDBUF = 32;

void kbd_push(std::uint16_t key);    // a full buffer drops the key
int kbd_pop();                       // -1 when empty
void kbd_clear();

extern int deskcmd;                  // pending desktop command, 0 none
extern int switchreq;                // window the desktop wants focused, -1 none

// The scheduler's poll (step 4 of its round): 1 for the exit key Alt-K.
int keypoll();

} // namespace vm
