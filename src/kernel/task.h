// task.h — the box's cooperative task kernel: task slots, the scheduler loop,
// yield points, creation and killing of tasks, timeouts and short messages
// between sessions.
//
// One process, one thread. A task runs on its own stack until it calls a yield
// point (wait_event, wdelay, t_getkey or anything built on them); code between
// two yield points is atomic with respect to every other task.
#pragma once

#include <cstdint>

namespace vm {

struct session_t;

constexpr int MAXTASKS = 80;          // slots 0..79
constexpr int KEYRING = 32;           // keystrokes per task, 31 usable
constexpr int MAXCONV = 19;           // queued conversation messages per session
constexpr int TIMESLOT = 2;           // ticks a task may run before event 1 yields
constexpr int SCROLLDELAY = 1;        // window refresh interval in ticks

// Stack per task. The 0xAA fill is checked by setfuncname/setinputline; below
// the stack lies an inaccessible guard page, so an overflow never corrupts
// another task.
#ifdef VELOMAR_ASAN
constexpr unsigned STACKSIZE = 1024 * 1024;
#else
constexpr unsigned STACKSIZE = 128 * 1024;
#endif

// Creation flags of newprocess.
constexpr unsigned TF_SESSION = 1;    // block holds a session_t behind the tcb
constexpr unsigned TF_WINDOW = 2;     // task gets its own console window
constexpr unsigned TF_FOCUS = 4;      // window takes the keyboard focus on request
constexpr unsigned TF_CRON = 8;       // background job started by cron
constexpr unsigned TF_NOLOGOUT = 0x10;// no logout when killed
constexpr unsigned TF_CLONE = 0x11;   // both bits: inherit the creator's session

// Events of wait_event and the tcb state word.
constexpr int EV_NONE = 0;
constexpr int EV_SLICE = 1;           // give up the slice if it is used up
constexpr int EV_YIELD = 2;           // yield unconditionally (stored as 1)
constexpr int EV_SLEEP = 3;           // timed sleep (wdelay)
constexpr int EV_KEY = 4;             // wait for a keystroke

// Input/output kinds (tcb.inkind/outkind); Part of the user output layer adds more.
constexpr int IO_NONE = 0;
constexpr int IO_WINDOW = 1;
constexpr int IO_LINK = 3;
constexpr int IO_FILE = 5;

using task_fn = void (*)(char* param);

struct monring_t;
struct convmsg_t;
struct task_ctx;          // platform context and stack, owned by the kernel

// Task control block: the kernel part of a task's block. Plain data only, so
// that a block can be zeroed and cloned byte by byte.
struct tcb {
    std::uint16_t state;          // last wait: 0 none, 1 ready, 3 sleep, 4 key
    std::uint16_t tid;            // own slot number
    std::uint16_t channel;        // layer-2 link channel, 0 none
    std::uint16_t lock;           // while non-zero every yield returns at once
    std::uint16_t reserved;
    std::uint16_t inkind;         // IO_*
    std::uint16_t outkind;        // IO_*
    monring_t* monitor;           // ring of a task watching our output
    std::uint16_t lastdelay;      // ms of the last wdelay
    std::uint16_t tickmark;       // resumed at / due at / waited at + 1
    std::uint32_t cputicks;
    std::uint16_t flags;          // creation flags
    std::int32_t created;         // system time of creation
    std::int32_t lastinput;       // UTC seconds of the last input
    std::int32_t killtime;        // UTC seconds of the inactivity kill, 0 none
    std::int32_t warntime;        // UTC seconds of the timeout warning, 0 none
    std::uint16_t warned;
    std::uint16_t keys[KEYRING];  // scan code << 8 | character
    std::uint16_t keywr;
    std::uint16_t keyrd;
    void* window;                 // console window record, owned by the desktop
    session_t* session;           // session record, null without a user
    char name[16];
    char inputline[60];
    char funcname[40];
    char downlink[10];            // first digipeater of a radio user's path
    task_ctx* ctx;                // kernel-private: context and stack
};

// ---- context globals, switched with every task -------------------------
int tasknum();                 // current task number, -1 while the scheduler runs
tcb* curtcb();                 // current task control block, or null
session_t* cursession();       // current session, or null
tcb* tcbof(int tid);           // block of a task, or null for an empty slot
const char* taskname(int tid); // "SYSTEM" for 0, out-of-range numbers and empty slots

// ---- yield points ---------------------------------------------------------
int wait_event(int event);             // 1 returned at once, 0 after a switch
int wdelay(unsigned ms);               // 1 without sleeping, 0 after sleeping
std::uint16_t t_getkey();
void t_lock();
void t_unlock(int all);
void t_exit();                         // returns only outside a task
int putkey(int tid, std::uint16_t key);  // into a task's key ring; 0 when full

// ---- creation and killing -------------------------------------------------
int newprocess(unsigned flags, int channel, task_fn fn, const char* param);
int killtask(int tid, int reason);
int dealloctask(int tid, int reason);
int killport(int channel);
int taskport0(int channel);

// ---- timeouts and messages between sessions ----------------------------------
void timeout(int minutes);
void test_killtime();
int convin(int tid, session_t* target, const char* from, const char* text, int header);
int mbtalk(const char* from, const char* to, const char* text);
int findsession(const char* call, int job, int count);
int monitor(int tid, std::uint32_t arg);
void monitor_put(char c);      // output layer: feed the watcher of the current task

// ---- listings --------------------------------------------------------------
void listprocess(std::uint32_t options);
int useractivity(int mode);

// ---- bookkeeping -----------------------------------------------------------
void setfuncname(const char* name);
void setinputline(const char* line);
void showactivity(int column, char c);
void request_redraw();         // count a full redraw of the screen
char lastactivity();
int stackmax();                // smallest count of untouched stack bytes seen
int stackused(int tid);        // stack bytes a task has touched so far
int schedstep();               // the scheduler's step in its round (reports)
int tasknum_seen();            // current task as published for the timer thread

// ---- the scheduler loop ----------------------------------------------------
// maintask() starts the console desktop as task 0; maintask_with() starts any
// function (tests, tools). Both return at shutdown.
void maintask();
void maintask_with(task_fn first, const char* name, unsigned flags);

// ---- ticks and the virtual clock ------------------------------------------
std::uint16_t ticks();         // 55 ms tick counter

} // namespace vm
