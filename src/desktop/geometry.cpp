/*
 * Computes where each kind of console window stands and how large its text ring is, both from the
 * current screen size, so the screen must be initialised first. A task name is mapped to a window
 * kind, which then selects the position and the ring size.
 */
#include "desktop/geometry.h"

#include "desktop/screen.h"
#include "desktop/window.h"

#include <algorithm>
#include <cstring>

namespace vm {

void placewin(win_t* w, wingeom g, int n) {
    const int last = scr.width - 1, bottom = scr.lines - 1, third = scr.lines / 3;
    int l = 0, t = 0, r = last, b = bottom;
    switch (g) {
    case G_DESKTOP: break;
    case G_MONITOR: r = 29, b = third; break;
    case G_CONSOLE: l = 30, b = third; break;
    case G_SYSOP: t = third; break;
    case G_LOGIN: l = n, t = third + n; break;
    case G_USERS: r = 29, t = 2, b = third; break;
    case G_TASKS: r = std::min(79, last), t = 3, b = third; break;
    }
    // Many console logins would walk off the screen: keep at least 3 cells.
    l = std::min(l, last - 2);
    // With 25 lines, bottom is 24 and third is 8: login number 20 would start at row 28, is moved
    // to 22 and keeps rows 22 to 24.
    t = std::min(t, bottom - 2);
    w->left = std::uint8_t(l);
    w->top = std::uint8_t(t);
    w->right = std::uint8_t(r);
    w->bottom = std::uint8_t(b);
    w->width = std::uint8_t(r - l + 1);
    w->height = std::uint8_t(b - t + 1);
}

unsigned ringsize_of(wingeom g) {
    switch (g) {
    case G_MONITOR: return 50u * unsigned(scr.lines);
    case G_CONSOLE: return 30u * unsigned(scr.lines);
    case G_SYSOP: return 60u * unsigned(scr.lines);
    case G_LOGIN: return 3000;
    case G_USERS: return 400;
    case G_TASKS: return 2000;
    // The desktop window keeps no text.
    default: return 0;
    }
}

int standing_geom(const char* taskname) {
    if (!strcmp(taskname, "Monitor")) return G_MONITOR;
    if (!strcmp(taskname, "Console")) return G_CONSOLE;
    if (!strcmp(taskname, "Sysop")) return G_SYSOP;
    return -1;
}

} // namespace vm
