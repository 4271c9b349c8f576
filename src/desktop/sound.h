// sound.h — the console's tones. A terminal has no speaker to tune, so each
// sound is the terminal bell (nothing when headless); the timing is kept.
#pragma once

namespace vm {

void bell();                 // character 7 in a window: 1600 Hz for 138 ms
void winsignal(int kind);    // 1 user link starts, 2 ends, 3 link found gone (SYSOPBELL)

} // namespace vm
