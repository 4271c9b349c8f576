// desktop.h — the console desktop: what main() installs, the task functions
// other Parts start (W2, UWIN, TWIN), and the operations of the desktop
// commands.
#pragma once

namespace vm {

// Screen start (terminal, or headless with /N or without a terminal), every
// kernel hook of the console, the trace window, the window channel of the
// user output layer and the desktop start and commands. Call before maintask().
void install_desktop();

// The same without touching a terminal: a headless screen of the given size
// and a fresh window table (tests).
void install_desktop_headless(int width, int lines);

// Task 0 "Desktop": its background window, then the kernel's desktop duties.
void desktop_main(char* param);
void desktop_start();      // speed index and the "About" box
void desktop_command();    // the pending desktop command and the screen saver

// Console task windows.
void conlogin_task(char* text);   // flags 7: call and an optional second word
void uwin_task(char* param);      // flags 2: "Users"
void twin_task(char* options);    // flags 2: "Tasks", option letters of PS
int conlogins();                  // console login windows open

// Desktop command operations.
void movesize(int number);
void vidsave(bool onekey);        // hand the terminal over ("dosvid.vmr" keeps the screen)
void vidrestore();

} // namespace vm
