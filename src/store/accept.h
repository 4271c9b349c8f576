// accept.h — whether the store wants a message and where it goes: the one
// decision behind a user's SEND and every proposal of a forward partner, the
// refusal and hold rules, address conversion, the disk guard, the answers to
// the sender, the address updates made before the decision and the mails the
// store writes by itself.
//
// Results of the decision (the one-character answers of the FBB protocol):
//   '+' accept, the destination is prepared     '-' no (have it, or refused for a user)
//   '=' not now, another task receives the BID  'R' reject
//   'L' later, the box cannot take it now
//
// "reject.vmr" (text, home directory, lines up to 79 characters; ';' starts a
// comment, lines of 2 or fewer characters are ignored):
//   action letter R G F H L P, then blank-separated conditions
//     <pattern  sender     >pattern  addressee    $pattern  BID
//     @pattern  address (up to its first '.')     .c        message type
//   a '!' after the condition character negates it; for <, > and $ a pattern
//   in parentheses is a list of alternatives (blanks or commas between them).
//   Patterns are those of pattern.h, matched against the field and a LF.
// "convat.vmr" (text, home directory): per line an old and a new address word.
// Both files are data: nothing in them is ever used as a format.
//
// Logs (trace/, dated lines): "rejlog.vmr" refusals
//   "%c %-6s>%-8s@%.22s~%-6s$%-12s %s" type, from, to, at, tilde, BID, reason
// and "unknown.vmr" messages without a route
//   "%6s: %-6s > %-8s @%-10s %.22s" session call, from, origto, at, subject
#pragma once

#include <cstdint>

namespace vm {

constexpr int WANTREASON = 80;        // bytes of a reason buffer

// ---- the decision ----------------------------------------------------------------------
// With a reason buffer (WANTREASON bytes) the full decision, the destination
// prepared when accepted; without one only the destination preparation.
char wantmail(char* reason);

// Action letter of the first rule of "reject.vmr" that applies to the current
// message, or 0.
int searchreject();

// Converts an address (a buffer of 40 bytes) in place through "convat.vmr".
void convat(char* address);

// 1 when the drive of the destination path has too little room; it then
// disables the box.
int diskfull();

// ---- answers to the sender --------------------------------------------------------------
void putno(const char* reason);
void putrej(const char* reason);
void putlater(const char* reason);
void putok();
// The answer for a result ('K' for OK), as storing asks for it.
void putanswer(char result, const char* reason);

// ---- before the decision and the mails of the store ------------------------------------
void update_mail();
// The automatic-reply test for a message of `from` to `to` titled `subject`
// (the current message's type and addressee kind): 1 when a reply may be sent.
int autoreply_ok(const char* from, const char* to, const char* subject);
void add_unknown();
void generate_ack(const char* from, const char* to, const char* subject);
// An erase ("E") or home-BBS ("M") message of a partner; 1 when it was taken.
int save_em();
// The monthly information mail to the sysop (started by the crontab).
void sysop_sysinfomail();
// Appends the current message with the reason to "rejlog.vmr".
void rejlog(const char* reason);

// ---- what the decision needs from later Parts ------------------------------------------
// A null hook does nothing or answers "nothing known".
struct accept_hooks_t {
    // Writes a generated mail (send line, text) as an import file and starts
    // the import task on it.
    void (*genmail)(const char* sendline, const char* text) = nullptr;
    // Starts an import task on a file; its task number, 0 when not started.
    int (*mbimport)(const char* path) = nullptr;
    // Board-name conversion of an addressee in place (9 bytes); may set a
    // lifetime. Non-zero when an entry applied.
    int (*convert)(char* name, int* lifetime) = nullptr;
    // Completes an address (40 bytes) in place. Without it only the box's
    // own call becomes the box address.
    void (*expand_hadr)(char* address, int mode) = nullptr;
    // 1 when the routing database knows the call as a mailbox.
    int (*knownbox)(const char* call) = nullptr;
    // Learns from one R: line: hops above it, origin 1 for the bottom line.
    void (*update_hadr)(const char* rline, int hops, int origin) = nullptr;
    // Records a home BBS (call, address, time, BID, source, hops, name).
    void (*set_mybbs)(const char* call, const char* bbs, std::int32_t time, const char* bid,
                      const char* source, int hops, const char* name) = nullptr;
    // The remote erase of a message (BID, sender, subject, session call, origin).
    void (*remote_erase)(const char* bid, const char* from, const char* subject,
                         const char* call, const char* origin) = nullptr;
    // The forward line writer (sends and logs one line to the partner).
    void (*fwdline)(const char* line) = nullptr;
    // A note in the partner's forward trace.
    void (*fwdtrace)(const char* text) = nullptr;
    // The binary test of the forward decision for the current partner: 1 the
    // partner may send a binary part. Without it the SID features decide.
    int (*binallowed)() = nullptr;
    // Kilobytes free on the drive of a path. Without it the file system is asked.
    long (*diskfree)(const char* path) = nullptr;
};

extern accept_hooks_t accept_hooks;

// ---- internals, shared by wantmail*.cpp, writetext*.cpp and their tests ------------------
// 1 when the text (its first 6 characters are looked at) is a valid call sign.
int validcall(const char* text);
// 1 when an address is empty or, completed, names this box.
int names_this_box(const char* address);
// The address completed by the H-address hook (or the box's own stand-in), into out (40 bytes).
void expand_address(const char* address, char* out);
// Prepares the destination of the current message (step after the checks).
char prepare_destination(char* reason);

// Installs the decision, the address updates, the answers, the automatic
// mails and the body receiver into storing (store_hooks.h).
void install_accept();

} // namespace vm
