// Task 0 "Desktop": the background window, the "About" box and the desktop
// commands that the keyboard poll sets aside.
#include "desktop/desktop.h"

#include "desktop/geometry.h"
#include "desktop/keypoll.h"
#include "desktop/popup.h"
#include "desktop/screen.h"
#include "desktop/window.h"
#include "kernel/box.h"
#include "kernel/hooks.h"
#include "kernel/mbstart.h"
#include "kernel/task.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace vm {

namespace {
// The closing null pointer ends the list, so lines can be added without keeping a count.
const char* const about_lines[] = {
    "",
    "                 Velomar Packet-Radio Mailbox",
    "  / \\",
    " /   \\                 Version 1.07b3",
    " \\   /",
    "  \\ /  ",
    " __ __",
    "",
    "   F1..F10 window focus      Ctrl-F3 console login",
    "   Alt-N next window         Alt-Z maximise",
    "   Alt-R move/resize         Alt-F3 close window",
    "   Alt-X shutdown            Alt-K quit at once",
    nullptr};

void login_box() {
    char call[21] = "";
    // 27 is Esc and leaves without a login. The limit of 20 characters keeps one byte of call free
    // for the terminating zero.
    if (inputwin("Login", "Call [Boxcall]:", call, 20) == 27) return;
    for (char* p = call; *p; ++p) *p = char(toupper(static_cast<unsigned char>(*p)));
    // conlogin_task splits this text at blanks, so "ab1c xy" typed here starts a login with call
    // "AB1C" and second word "XY".
    newprocess(TF_SESSION | TF_WINDOW | TF_FOCUS, 0, conlogin_task, call);
}

void close_focused() {
    const win_t* f = focuswin();
    // The focused window is looked up before the question opens, so the box itself cannot become
    // the window to close.
    if (!f || yesnobox("Close window?", 1) != 1) return;
    // The desktop's own window is not a task that can be closed from here.
    if (f->owner != tasknum()) killtask(f->owner, 0);
}

void os_screen() {
    if (hooks.watchdog) hooks.watchdog(2);
    vidsave(true);
    tcb* t = curtcb();
    for (int waited = 0; waited < 30000 && t; waited += 100) {
        if (t->keywr != t->keyrd) {
            // Takes the key out of the ring, so it only ends the wait and does not turn up later
            // as input.
            t_getkey();
            break;
        }
        wdelay(100);
    }
    vidrestore();
    if (hooks.watchdog) hooks.watchdog(1);
    setfocus(focusnum());
}

void window_box() {
    char num[4];
    snprintf(num, sizeof num, "%d", focusnum() < 0 ? 0 : focusnum());
    if (inputwin("Window", "new window:", num, 3) == 27) return;
    const int n = atoi(num);
    // Only a request: keypoll sets the focus on its next round. Text that is no number gives 0,
    // which changes nothing.
    if (n) switchreq = n;
}
} // namespace

void desktop_main(char* param) {
    win_t* w = curwin();
    if (w) {
        placewin(w, G_DESKTOP);
        w->frame = 0;
        preparewin(desktop_refresh, "Desktop", 0);
    }
    desktop_task(param);
}

void desktop_start() {
    speedindex_measure();
    // Any non-zero value makes keypoll send plain keys to task 0 and ignore F1..F10. A modified
    // function key may overwrite the 1; the reset below then drops that command.
    deskcmd = 1;    // keys typed meanwhile go to the desktop and end the box
    message("About", about_lines, 6);
    deskcmd = 0;
}

// Numbers follow classify_key: 11..20 are Shift-F1..F10, 21..30 Ctrl, 31..40 Alt. So 23 is Ctrl-F3
// and 33 is Alt-F3.
void desktop_command() {
    switch (deskcmd) {
    case 23: login_box(); break;
    case 25: case 'Z': maxtoggle(focusnum()); break;
    case 26: case 'N': switchreq = focusnum() + 1; break;
    case 27: case 'R': movesize(focusnum()); break;
    case 33: close_focused(); break;
    case 35: os_screen(); break;
    case '0': window_box(); break;
    case 'S': saver_blank(); break;
    case 'X':
        if (yesnobox("Mailbox shutdown?", 1) == 1) request_shutdown("alt-x pressed");
        break;
    default: break;
    }
    // Cleared only after the command ends, so keys typed into its boxes still reach task 0.
    deskcmd = 0;
    saver_check();
}

} // namespace vm
