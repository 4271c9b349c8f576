// login.h — the start and end of every session: the login (user, forward
// partner or refusal), the logout with its counters, the daily logbook
// "log/log" + date + ".vmr", the LOG command over it, the current-news text
// and the console login prompt.
//
// Logbook file: plain text, one file per local day, appended in shared mode.
// Header "Call   Date     Start End    TxBytes RxBytes CPU s F TXF RXF  via\n",
// then one line per session:
//   col  0  call            "%-6.6s "
//   col  7  login time      "%-14.14s"  date form 10 without its zone letter
//   col 21  "-" logout time (form 3), TX bytes "%8lu", RX bytes "%8lu",
//           processor time "%6s" (ticks, duration form 3), " " flag letter,
//           TXF "%4u", RXF "%4u"
//   col 60  origin ("  via %s" / "  %s"), then "\n"
#pragma once

#include <cstdint>

namespace vm {

// Where a session was started inside the box. Sysop rights and the import
// exemptions are granted by origin, never by the uplink text: a network front
// end chooses its own uplink text and could name any of the internal ones.
enum class login_origin : std::uint8_t {
    link = 0,       // radio link, network front end, anything from outside
    console = 1,    // the console login of the "Sysop" task
    internal = 2,   // import, mail server, pager gateway: sessions the box runs itself
};

// Login kinds of mblogin.
constexpr int LK_SILENT = 0;    // TELL responses, sysop CALL: no texts, password or commands
constexpr int LK_NORMAL = 1;
constexpr int LK_FWDCALL = 2;   // login on the forward call
constexpr int LK_OUTFWD = 3;    // the box's own outgoing forward connection
constexpr int LK_USERONLY = 4;  // login on the user-only call

// Logout reasons (mblogout): also the kernel's logout hook values.
constexpr int LO_LOGOUT = 0;
constexpr int LO_KILL = 1;
constexpr int LO_DISC = 2;

constexpr int LOGINBUF = 10;

constexpr const char* LOGBOOK_HEADER =
    "Call   Date     Start End    TxBytes RxBytes CPU s F TXF RXF  via\n";    // buffer of getlogin: 8 characters and more room

// Calls into Parts that arrive later. A null hook answers "nothing done";
// a missing password challenge counts as failed.
struct login_hooks_t {
    // Password challenges: 1 passed. The sysop ones set `sysop` themselves.
    int (*fivechallenge)(const char* password) = nullptr;
    int (*mdchallenge)(int type, const char* password) = nullptr;   // type 2 or 5
    int (*sysopchallenge)() = nullptr;
    int (*sysopmdchallenge)(int type) = nullptr;                    // type 2 or 5
    int (*isfwdpartner)(const char* call) = nullptr;  // configured forward partner
    void (*fwdloop)() = nullptr;                      // forward main loop of the session
    void (*fwdtrace)(const char* text) = nullptr;     // forward-trace line
    int (*mbalter)(const char* keyword, const char* args, const char* call) = nullptr;
    void (*set_mybbs)(const char* call, const char* mybbs, std::int32_t time, const char* bid,
                      const char* source, int hops, const char* name) = nullptr;
    const char* (*newbid)() = nullptr;
    void (*genmail)(const char* sendline, const char* text) = nullptr;
};

extern login_hooks_t login_hooks;

// Entry of every session: login kind from the called call, mblogin, then the
// command loop or the forward loop, and the logout. Returns 1 when a login
// took place, 0 when it was refused.
int userlogin(const char* call, const char* uplink, const char* calledcall,
              login_origin origin = login_origin::link);

// 1 when the login may proceed past DISABLE and SFONLY.
int disablecheck(const char* call, const char* uplink, login_origin origin = login_origin::link);

// The login proper; a refused login leaves `usercall` empty.
void mblogin(const char* call, int kind, const char* uplink,
             login_origin origin = login_origin::link);

void mblogout(int how);

// The session's logbook line (nothing for a connect without input).
void logbuch();

// LOG: logbook extract of the session's option letters (`optset`) and args
// (end date and/or pattern).
void putlogauszug(char* args);

void showaktuell(int always);
void askuserdata(const char* call);

// Console login prompt: 1 with a call in buffer (LOGINBUF bytes), 0 after
// three failures.
int getlogin(char* buffer);

// "***************** HDD is full ******************\n" when a box drive is
// nearly full (home, user path, info path).
void hddcheck();

// Installs the kernel's logout hook (a killed or disconnected session is
// logged out).
void install_login();

// Reads an answer line: 1 when it begins with "Y" or "J" (any case).
int answer_yes();

// The origin the current session logged in with (link when unknown); set by
// mblogin for the running task.
login_origin session_origin();
// 1 when origin and uplink name one of the box's own sessions (console,
// import, mail server, pager gateway) on a task without link or remote host.
int trusted_origin(login_origin origin, const char* uplink);
void set_session_origin(login_origin origin);

// The logbook flag letter of the current session (' ' for none).
char logflag();
// The current session's logbook line as logbuch writes it now; its length.
int logline(char* out, unsigned size);
// One logbook line read back; origin points into the line.
struct logentry {
    char call[7];
    unsigned long tx, rx;
    unsigned txf, rxf;
    char flag;
    const char* origin;
};
int parse_logline(const char* line, logentry& e_r);   // 0, or -1 (e_r untouched)
// "log/log" + date form 16 of t + ".vmr".
void logbookname(std::int32_t t, char* out, unsigned size);

} // namespace vm
