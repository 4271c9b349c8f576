// box.h — process-wide start-up and shutdown state.
#pragma once

namespace vm {

// Exit codes that tell a supervisor why the box ended (0 is an orderly stop).
constexpr int EXIT_FATAL = 1;      // level-4 trace
constexpr int EXIT_STACK = 4;      // a task overran its stack

struct box_state {
    char home[256];             // home directory (VELOMAR_HOME, else the cwd)
    bool opt_c25 = false;       // /C: 25 display lines
    bool opt_mono = false;      // /M: monochrome colour set
    bool opt_novideo = false;   // /N: no screen output
    volatile bool shutdown_req = false;  // ask all daemons to end
    volatile bool stop = false;          // last shutdown step; ends the scheduler
    char reason[24] = " ??";    // shutdown reason
    char fatal[61] = "";        // fatal error text, printed at exit
    int exitcode = 0;           // process exit code after the scheduler returns
};

extern box_state box;

void request_shutdown(const char* reason);
const char* freemem_text();                  // free memory in kilobytes
long diskfree(const char* path, int total);  // kilobytes free (0) or total (1)
void fatal_exit(int code);                   // exit handlers, then exit(code)
void on_exit_handler(void (*fn)());          // run at exit, last registered first
void run_exit_handlers();
void install_signals();                      // SIGINT/SIGTERM: orderly shutdown
void ensure_std_fds();                       // /dev/null on closed standard descriptors
void desktop_task(char* param);              // task 0 until the desktop arrives

} // namespace vm
