// term.h — the real terminal, through curses: shows the screen copy, reads
// keys into the keyboard buffer, and hands the terminal to other programs.
// Nothing here runs when the box is headless.
#pragma once

namespace vm {

int term_start();        // 0 drawing on the terminal, -1 headless
void term_end();         // restore the terminal (exit handler; safe to repeat)
void term_draw();        // show the changed cells and the cursor
void term_beep();
void term_suspend(bool onekey);  // the terminal as before the box; onekey: read single keys
void term_resume();      // back to the box's screen, repainted in full

// How a cell is shown: the glyph for a code-page-437 character. Control
// characters become visible letters, never bytes the terminal would act on.
int term_glyph(unsigned char ch);

} // namespace vm
