// The keyboard poll: F1..F10 move the focus, modified function keys and Alt
// keys become desktop commands, every other key goes to a task's key ring.
#include "desktop/keypoll.h"

#include "desktop/keys.h"
#include "desktop/screen.h"
#include "desktop/window.h"
#include "kernel/task.h"

namespace vm {

int deskcmd = 0;
int switchreq = -1;

namespace {
std::uint16_t buf[KBDBUF];
int head = 0, tail = 0;

void to_task(std::uint16_t key) {
    if (deskcmd) {
        putkey(0, key);
        return;
    }
    if (const win_t* f = focuswin()) putkey(f->owner, key);
}
} // namespace

void kbd_push(std::uint16_t key) {
    const int next = (tail + 1) % KBDBUF;
    if (next == head) return;
    buf[tail] = key;
    tail = next;
}

int kbd_pop() {
    if (head == tail) return -1;
    const int key = buf[head];
    head = (head + 1) % KBDBUF;
    return key;
}

void kbd_clear() { head = tail = 0; }

int keypoll() {
    for (int key; (key = kbd_pop()) >= 0;) {
        saver_wake();
        int value = 0;
        switch (classify_key(std::uint16_t(key), value)) {
        case KC_FOCUS:
            if (!deskcmd && !scr.popups) setfocus(value);
            break;
        case KC_COMMAND:
            if (value <= 40) deskcmd = value;            // Shift/Ctrl/Alt-Fn replace
            else if (!deskcmd) deskcmd = value;
            break;
        case KC_EXIT:
            return 1;
        case KC_PLAIN:
            to_task(std::uint16_t(key));
            break;
        }
    }
    if (switchreq >= 0) {
        setfocus(switchreq);
        switchreq = -1;
    }
    return 0;
}

} // namespace vm
