// login_console.cpp — the login prompt of the console window.
#include "users/login.h"

#include "commands/output.h"
#include "config/params.h"
#include "kernel/callcheck.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/task.h"

#include <cstdio>
#include <cstring>

namespace vm {

namespace {

// Shows an optional issue text and a banner, then asks for a call up to three times. The three-way
// answer of take_entry tells getlogin whether to return, to complain and pause, or just to ask
// again.
constexpr int ATTEMPTS = 3;

void show_issue() {
    FILE* f = s_fopen("issue.vmr", "lrt");
    if (!f) return;
    char buf[256];
    while (std::fgets(buf, sizeof buf, f)) putstr(buf);
    s_fclose(f);
}

// 1 with the call in buffer; 0 for an entry that is no call (-1 when empty).
int take_entry(char* buffer) {
    char entry[LOGINBUF];
    if (!inputline(entry, LOGINBUF - 2, 1)) entry[0] = 0;
    entry[LOGINBUF - 2] = 0;
    rtrim(entry);
    strupr_ascii(entry);
    // The '*' is dropped before the test for '.', so "." and "*." both stand for the sysop's call.
    const char* e = entry[0] == '*' ? entry + 1 : entry;
    if (e[0] == '.') e = par.sysopcall;
    std::snprintf(buffer, LOGINBUF, "%s", e);
    if (callcheck(buffer)) return 1;
    return buffer[0] ? 0 : -1;
}

} // namespace

int getlogin(char* buffer) {
    setfuncname("getlogin");
    show_issue();
    putf("\n\nVelomar-Mailbox V1.07b3 (DOS)%s\n", par.callformat ? " (CB)" : "");
    for (int i = 0; i < ATTEMPTS; ++i) {
        putf("\n%s login: ", par.boxcall);
        const int r = take_entry(buffer);
        if (r == 1) {
            putf("\n");
            return 1;
        }
        // An empty entry uses up an attempt too, but without message or pause.
        if (r == 0) {
            putf("\nLogin incorrect.\n");
            wdelay(1000);
        }
    }
    // A rejected entry may still be in buffer and must not reach the caller.
    buffer[0] = 0;
    putf("\nSorry.\n\n");
    wdelay(534);
    return 0;
}

} // namespace vm
