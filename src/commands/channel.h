// channel.h — the two interactive channel kinds behind the user output layer:
// the console window of a task (input/output kind 1) and its layer-2 link
// channel (kind 3). The console desktop and the link layer install their
// operations into these tables when they start. Until then a window is the
// process's terminal (characters to stdout, keys from stdin; with no usable
// stdin, as in headless and test runs, it reads nothing), and a link channel
// behaves like a radio port without driver: output is dropped and every read
// gives CR after 341 ms.
//
// Window operations act on the current task's window; link operations get the
// task's link channel number. No operation may be null.
//
// Scripted channels, for tests that drive whole sessions: script_install()
// replaces both tables by in-memory channels (script_remove() puts the old
// ones back). Script 0 is the console window, scripts 1..72 are the link
// channels. A test feeds what the user types with script_feed() and reads
// what the box sent with script_output() (on a link LF arrives as CR, as a
// radio user sees it) or frame by frame with script_frames(). A session task
// started with newprocess(TF_SESSION, channel, fn, ...) has kind 3 and talks
// to the script of its channel; a task with kind 1 talks to script 0. A read
// with nothing fed waits, sleeping in the kernel's (virtual) time, so the
// test's own task can look at the output and feed the next line. After
// script_hangup() the task ends as soon as it wants input that was not fed,
// as if the user had broken the link; so does a task that has waited ten
// minutes (of kernel time) for input that never came, so that a test that
// forgot a line ends instead of hanging.
//
//   script_install();
//   script_feed(5, "DL1ABC\rQUIT\r");
//   script_hangup(5);
//   newprocess(TF_SESSION, 5, usertask, "DL1ABC");
//   ... wdelay() until the task has ended ...
//   EXPECT_NE(script_output(5).find("73"), std::string::npos);
#pragma once

#include <string>
#include <vector>

namespace vm {

struct window_ops {
    void (*put)(int c);            // one character into the window
    int (*getkey)();               // waits for the next key: scan code << 8 | character
    int (*keywaiting)();           // the next key code without taking it, 0 when none
    void (*flush)();               // bring the window up to date
    // Line input (the line editor): at most max characters, a LF appended
    // when keepend is set (counted in max); echo 0 shows nothing of what is
    // typed. Returns the length.
    int (*readline)(char* buf, int max, int keepend, int echo);
};

struct link_ops {
    void (*put)(int channel, int byte);     // queue one byte of the current frame
    void (*flush)(int channel);             // send the queued bytes as a frame
    int (*get)(int channel);                // next received byte, -1 when none is waiting
    int (*status)(int channel);             // 0 none, 13 a line (CR) waiting, else 1
    int (*waiting)(int channel);            // non-zero when received data is waiting
    int (*room)(int channel);               // non-zero when a frame's worth may be queued
};

extern window_ops window_channel;
extern link_ops link_channel;

// The tables as they are before the desktop and the link layer install theirs.
window_ops terminal_window();
link_ops nodriver_link();

// The generic line input over getkey: Backspace and DEL take back a
// character, CR or LF ends the line, the typed text is echoed into the
// window unless echo is 0. For window tables without a line editor.
int window_readkeys(char* buf, int max, int keepend, int echo);

// ---- scripted channels (tests) ------------------------------------------------------------
constexpr int SCRIPTS = 73;               // 0 console, 1..72 link channels

void script_install();
void script_remove();
void script_reset();                      // forget every script's input and output
void script_feed(int channel, const std::string& text);
void script_hangup(int channel);
std::string script_output(int channel);   // everything the box sent so far
void script_clear_output(int channel);
std::vector<std::string> script_frames(int channel);  // flushed frames, oldest first

} // namespace vm
