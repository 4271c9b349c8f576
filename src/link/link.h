// link.h — the box's side of the layer-2 link interface: the login daemon
// that turns incoming connections into user tasks, outgoing connections with
// SSID stepping, character input and output on a task's link channel, UI
// frames, the frame monitor, the TNC command and the CFGFLEX job.
//
// Operations without a channel argument act on the current task's link
// channel. Without a usable layer-2 service the box runs without radio: reads
// give CR after 341 ms, writes and UI frames do nothing.
#pragma once

#include "link/l2api.h"

namespace vm {

// ---- service and login daemon ------------------------------------------------------
// Opens the layer-2 service; 71 (one more than the last channel), 0 when absent.
int init_tnc();
void tnc_exit();                       // exit handler: monitor off, service closed
void logind(char* param);              // task "logind"
void start_logind();                   // starts "logind" (flags 0, no channel)
void boxusertask(char* logintext);     // task of an incoming link: "CALL [VIA [DOWNLINK]]"

// ---- outgoing connections ---------------------------------------------------------
// Steps the SSID of `own` (a buffer of at least 10 bytes, upper-cased in place)
// until no live connection holds the pair own > dest; 1 found, 0 after 16 steps.
int incssid(char* own, const char* dest);
// Connects own > dest ("CALL" or "CALL via D1,D2"); 1 when the link is
// established and is the task's link channel (state 3), 0 otherwise.
int makeconn(const char* own, const char* dest);
// The SSID step: "X-n" becomes "X-(n+1 mod 16)", "X" becomes "X-1". buf holds 10.
void nextssid(char* call);

// ---- character input and output on a link channel ------------------------------------
int tnc_getc(int channel);             // next byte, -1 when none is waiting
int tnc_status(int channel);           // 0 none, 13 CR next, 1 another character next
int tnc_waiting(int channel);          // non-zero when received data is waiting
int tnc_room(int channel);             // non-zero when a frame's worth may be queued
void tnc_putc(int channel, int byte);  // waits for transmit credit
void tnc_flush(int channel);           // sends the queued bytes as a frame
int tnc_waitc();                       // next byte, waiting for it; -1 when the task cannot wait
// Reads up to |len| characters: LF and NUL skipped; with len < 0 and flag set
// ';' ends the line; CR ends it (stored as LF when flag is 0). buf holds |len| + 1.
int tnc_getline(char* buf, int len, int flag);
// Disconnects a channel; with wait, waits until the link has ended and frees it.
void tnc_disconnect(int channel, int wait);
const char* tnc_owncall(int channel, char* out);  // the call the station connected to; out[10]
void tnc_drain(int channel);           // discards everything received
void tnc_useio();                      // input and output of the task go to its link
// A UI frame (PID F0) to "CALL" or "CALL via D1,D2" / "CALL D1 D2" from the box's link call.
void tnc_sendui(const char* dest, const char* text);
const char* tnc_version();             // "L2 V%s %s\n", "-\n" without service
const char* tnc_l2text();              // the same without its line end (VERSION)
void tnc_shellnotify();                // before the box leaves for a shell
int tnc_freechannels();                // always 255 with this interface

// ---- frame monitor and the TNC command ----------------------------------------------------
struct monreq_t {
    std::uint16_t mask;                // bit n = port n
    std::uint8_t mode;                 // 3 monitor on, 0 off
};
extern monreq_t monreq;

void monitor_task(char* param);        // task "Monitor"
// One monitored frame as the Monitor window shows it ("\nR0 DL1ABC>DB0XYZ>UI,C,F0\n...").
// Returns the length; out (size bytes) is always terminated, a longer text is cut.
int monformat(const l2::frameblock& f, char* out, unsigned size);
void tnccommand(char* args);           // sysop command TNC: "TRACE n", "TRACE -", "TRACE"

// ---- CFGFLEX ------------------------------------------------------------------------------
void cfgflex(char* nodecall);          // task (flags 9): configuration upload to a node

// ---- calls into later subsystems -------------------------------------------------------
struct link_hooks_t {
    void (*signal)(int kind) = nullptr;   // console signal: 1 link starts, 2 ends, 3 found gone
    // Stands in for the login and command session (tests); null: userlogin.
    int (*session)(const char* call, const char* uplink, const char* calledcall) = nullptr;
};
extern link_hooks_t link_hooks;

// Installs the link side: the link operations of the output layer, the
// kernel's disconnect hook, the Monitor task, the login daemon of the mailbox
// start and the VERSION text. Call before maintask().
void install_link();

} // namespace vm
