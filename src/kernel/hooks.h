// hooks.h — the kernel's calls into later subsystems. Each hook does nothing
// (or answers "nothing done") until its subsystem installs a function.
#pragma once

#include <cstdint>

namespace vm {

struct session_t;

struct kernel_hooks {
    void (*logout)(int reason) = nullptr;               // user logout, reason 1/2
    void (*close_window)(void* window) = nullptr;       // console window of a task
    void (*disconnect)(int channel) = nullptr;          // layer-2 link of a task
    int (*refresh)(void* window, int full) = nullptr;   // redraw; 0 = not up to date
    int (*window_dirty)(void* window) = nullptr;        // pending output count
    void (*clear_dirty)(void* window, int value) = nullptr;
    int (*window_number)(void* window) = nullptr;
    void* (*alloc_window)() = nullptr;                  // window record for flag 2
    void (*screen_flush)() = nullptr;
    int (*popup_open)() = nullptr;
    int (*keypoll)() = nullptr;                         // 1 = exit key (Alt-K)
    void (*desktop)(char* param) = nullptr;             // task 0 function
    void (*output)(const char* text) = nullptr;         // user output (putf)
    int (*aborted)() = nullptr;                         // user asked to stop output
    const char* (*msg)(int number) = nullptr;           // language message
    const char* (*username)(const char* call) = nullptr;// user database name
    void (*session_init)(session_t* s) = nullptr;       // after a new session block
    void (*watchdog)(int mode) = nullptr;               // arm the watchdog
};

extern kernel_hooks hooks;

} // namespace vm
