// The console task windows: further console logins, the users list (UWIN),
// the task list (TWIN), and the trace window of the "Console" task.
#include "desktop/desktop.h"

#include "config/params.h"
#include "desktop/geometry.h"
#include "desktop/screen.h"
#include "desktop/window.h"
#include "kernel/box.h"
#include "kernel/callcheck.h"
#include "kernel/hooks.h"
#include "kernel/memory.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "users/login.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace vm {

namespace {
int nlogins = 0;

// Counts a console login window for as long as its task lives, also when the
// task is killed with the window open.
struct login_count {
    login_count() { ++nlogins; }
    ~login_count() { --nlogins; }
};

// Kernel listings print through the user output hook; without the output
// layer they are written into the window directly.
win_t* listing_window = nullptr;
void to_listing(const char* text) { winputs(listing_window, text); }

struct listing_into {
    explicit listing_into(win_t* w) : direct(!hooks.output) {
        if (!direct) return;
        listing_window = w;
        hooks.output = to_listing;
    }
    ~listing_into() {
        if (!direct) return;
        hooks.output = nullptr;
        listing_window = nullptr;
    }
    bool direct;
};

void word(const char*& p, char* out, int size) {
    while (*p == ' ') ++p;
    int n = 0;
    for (; *p && *p != ' '; ++p)
        if (n < size - 1) out[n++] = *p;
    out[n] = 0;
}

win_t* own_window(wingeom g, const char* name, int n) {
    win_t* w = curwin();
    if (!w) return nullptr;
    placewin(w, g, n);
    return preparewin(winrefresh, name, ringsize_of(g)) == 0 ? w : nullptr;
}
} // namespace

int conlogins() { return nlogins; }

void conlogin_task(char* text) {
    setfuncname("conlogin");
    const char* p = text ? text : "";
    char call[10], called[10];
    word(p, call, sizeof call);
    word(p, called, sizeof called);
    if (!callcheck(call)) snprintf(call, sizeof call, "%s", par.sysopcall);
    const int before = nlogins;
    login_count count;
    win_t* w = own_window(G_LOGIN, call, before);
    winputc(w, '\n');
    userlogin(call, "Console", called, login_origin::console);
    if (w) {
        wclose(w);
        t_free(w->ring);
        w->ring = nullptr;
        w->ringsize = 0;
    }
}

void uwin_task(char*) {
    setfuncname("uwin");
    win_t* w = own_window(G_USERS, "Users", 0);
    while (!box.shutdown_req && w) {
        wdelay(534);
        winclear(w);
        int per = (w->width - 1) / 9;
        {
            listing_into into(w);
            useractivity(per ? per + 2 : 3);
        }
        ++w->dirty;
    }
    if (w) wclose(w);
}

void twin_task(char* options) {
    setfuncname("twin");
    std::uint32_t mask = 0;
    for (const char* p = options ? options : ""; *p; ++p) {
        const int c = toupper(static_cast<unsigned char>(*p));
        if (c >= 'A' && c <= 'Z') mask |= 1u << (c - 'A');
    }
    if (tcb* t = curtcb()) snprintf(t->name, sizeof t->name, "Tasks");
    win_t* w = own_window(G_TASKS, "Tasks", 0);
    while (!box.shutdown_req && w) {
        wdelay(492);
        winclear(w);
        winputc(w, '\n');
        {
            listing_into into(w);
            listprocess(mask);
        }
        ++w->dirty;
    }
    if (w) wclose(w);
}

} // namespace vm
