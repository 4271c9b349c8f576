// geometry.h — where the console task windows stand on the screen and how
// much text each keeps (coordinates inclusive, lines = screen lines).
#pragma once

namespace vm {

struct win_t;

enum wingeom { G_DESKTOP, G_MONITOR, G_CONSOLE, G_SYSOP, G_LOGIN, G_USERS, G_TASKS };

// Sets the window's coordinates; n is the number of console login windows
// open before this one (G_LOGIN only).
void placewin(win_t* w, wingeom g, int n = 0);
unsigned ringsize_of(wingeom g);
// The standing window a task name stands for, -1 when none.
int standing_geom(const char* taskname);

} // namespace vm
