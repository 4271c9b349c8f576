#include "desktop/sound.h"

#include "config/params.h"
#include "desktop/screen.h"
#include "desktop/term.h"
#include "kernel/task.h"

namespace vm {

void bell() {
    if (!scr.headless) term_beep();
    wdelay(138);
}

void winsignal(int kind) {
    if (!par.sysopbell) return;
    const int tones = kind == 1 ? 3 : (kind == 2 || kind == 3) ? 2 : 0;
    if (!tones) return;
    if (!scr.headless) term_beep();
    // Each tone 50 ms and 50 ms of silence, the last followed by 100 ms.
    for (int i = 0; i < tones; ++i) wdelay(i + 1 < tones ? 100 : 150);
}

} // namespace vm
