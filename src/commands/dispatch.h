// dispatch.h — the command loop and the dispatcher of user command lines, and
// the hooks through which commands reach the Parts that own them.
//
// A line is cut at 130 characters, recognised by its first word (abbreviations
// allowed), checked against the restrictions of the user's status, the
// session's job and the box's user-password policy, and carried out. Words
// that are no command go to the run utilities and, for sysops, to the sysop
// commands and box parameters.
#pragma once

#include <cstdint>

namespace vm {

constexpr int CMDCUT = 130;        // a command line is cut here
constexpr int LOOPLINE = 80;       // characters read at the prompt
constexpr int MAXERRCOUNT = 30;    // a higher bad-command score ends the session

// 0 when a command was carried out, 1 otherwise. `interactive` is 1 for lines
// typed at the prompt, 0 for login commands and TELL requests.
int mbcommand(const char* line, int interactive);

// The command loop; returns when `quit` is set or `errcount` exceeds 30.
void mbcommandloop(int prompt);

// What a restriction set answers for a command in the current session:
// 0 allowed, 81 refused as unknown (5 points), 167 needs a password.
int restriction(int cmd);

// ---- password masking ---------------------------------------------------------
// The line as it may be logged or shown in the process list: the argument of a
// password command (PW, SYSOP, PRIV, MD2, MD5, ALTER PW, ALTER TTYPW in any
// abbreviation, the sysop's SETUSER <call> PW) is replaced by "***".
void cmd_masker(const char* in, char* out, unsigned outsize);
// 1 when the line carries a password that the masker would hide.
int ispwcommand(const char* line);
// Installs the masker for the trace, the command log and the process list.
void dispatch_init();

// ---- hooks into later subsystems ---------------------------------------------------
// A null hook makes its command answer that the function is not available yet
// (a null `sysopcommand` falls back to the box parameters, a null
// `talkdeliver` delivers nothing). ALTER, F> and the password challenges use
// the hooks the login shares (users/login.h, `login_hooks`).
struct cmd_hooks_t {
    // run utilities
    int (*runutil_run)(char* line) = nullptr;                 // 1 taken
    void (*runutil_list)(char* args) = nullptr;
    // sysop commands; 1 taken
    int (*sysopcommand)(char* line) = nullptr;
    // talk and conference
    int (*talkdeliver)(int fromloop) = nullptr;               // 1 something printed
    void (*mbconvers)(char* args, const char* keyword) = nullptr;
    // user settings (ALTER itself goes through login_hooks.mbalter)
    void (*showuser)(const char* call, int full) = nullptr;
    // listings: form 0 DIR, 1 LIST
    void (*dirlist)(char* args, int form) = nullptr;
    // messages
    void (*mbsend)(char* args) = nullptr;
    void (*mbread)(char* args, int full) = nullptr;           // full 0: headers only
    void (*mbchange)(char* args, int mode) = nullptr;
    void (*help)(char* args) = nullptr;
    // board tree
    int (*selectboard)(const char* name, int sysop) = nullptr;
    void (*completeboard)(char* name) = nullptr;
    void (*statuslimits)() = nullptr;
    // check list
    void (*checklist)(const char* search, std::int32_t since) = nullptr;
    long (*checkcount)() = nullptr;
    // BIDs, purge
    void (*bidlist)(char* args) = nullptr;
    void (*purge)(char* args) = nullptr;
    // H-addresses and forward
    void (*showpath)(char* text, int mode) = nullptr;
    void (*fwdcheck)(char* text) = nullptr;
    void (*fwdstatus)(char* args) = nullptr;
    void (*startforward)(char* args) = nullptr;               // SF
    // the PRIV code check; 1 passed (the challenges are login_hooks')
    int (*privcheck)(const char* code, const char* file) = nullptr;
    // remote requests
    void (*send_tell)(char* args) = nullptr;
    void (*send_ping)(char* args) = nullptr;
    // pattern search of the file viewers: prints the matching lines (and
    // messages 303 or 172 for a bad pattern or a missing file); their number
    int (*grep)(const char* file, const char* pattern, std::uint32_t options) = nullptr;
    // VERSION lines
    const char* (*cputext)() = nullptr;                       // "CPU: ..."
    const char* (*l2text)() = nullptr;                        // PR-Interface description
};

extern cmd_hooks_t cmdhooks;

} // namespace vm
