// The screen saver (CRTSAVE minutes): a blanked screen takes no drawing until
// a key wakes it, and then every window is drawn anew.
#include "desktop/screen.h"

#include "config/params.h"
#include "desktop/window.h"
#include "kernel/systime.h"

namespace vm {

void saver_wake() {
    if (scr.blank) {
        scr.blank = false;
        scr.full = true;
        want_redraw();
    }
    scr.wake = utctime() + par.crtsave * 60;
}

void saver_blank() {
    if (!par.crtsave || scr.blank) return;
    scr_cursor(0, 0, false);
    scr_clear(0);
    scr_flush();
    scr.blank = true;
}

void saver_check() {
    if (!par.crtsave || scr.blank) return;
    // Armed on the first pass after CRTSAVE is known, not blanked at once.
    if (!scr.wake) scr.wake = utctime() + par.crtsave * 60;
    else if (utctime() > scr.wake) saver_blank();
}

} // namespace vm
