// cfgflex.cpp — the CFGFLEX job: connects to a node from the box's second
// link call, sends "cfgflex.vmr" to it line by line as typed commands and
// keeps the node's answers in "cfgflex.out" until it has answered every line
// with its prompt ("=>") or reported an error ("***").
#include "link/channel_table.h"
#include "link/link.h"

#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/sema.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "users/login.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace vm {

namespace {

constexpr const char* CFGFILE = "cfgflex.vmr";
constexpr const char* OUTFILE = "cfgflex.out";
constexpr int CFGLINE = 200;
constexpr int DELAYS = 100;
constexpr unsigned DELAY_MS = 226;

bool exists(const char* path) {
    struct stat st{};
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Sends the file; returns its number of lines.
int send_config(int ch) {
    FILE* f = s_fopen(CFGFILE, "srt");
    if (!f) return 0;
    int lines = 0;
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        tnc_drain(ch);
        timeout(1);
        wait_event(EV_YIELD);
        if (c == '\n') ++lines;
        outchar(c);
    }
    s_fclose(f);
    outchar('\n');
    outchar('\n');
    flushout();
    return lines;
}

void receive_result(int count) {
    FILE* out = s_fopen(OUTFILE, "lwt");
    if (!out) return;
    char line[CFGLINE + 1];
    while (count > 0 && curtcb()->channel) {
        tnc_getline(line, CFGLINE, 0);
        std::fputs(line, out);
        if (!std::strncmp(line, "=>", 2)) --count;
        else if (!std::strncmp(line, "***", 3)) count = 0;
    }
    s_fclose(out);
}

} // namespace

void cfgflex(char* nodecall) {
    setfuncname("cfgflex");
    const char* node = nodecall ? nodecall : "";
    trace(0, "cfgflex", "connect %s", node);
    timeout(1);
    setinputline("Connect");
    if (!makeconn(par.mycall[1], node)) return;
    tnc_useio();
    if (session_t* s = cursession()) s->usercall[0] = 0;
    const int ch = curtcb()->channel;
    if (exists(CFGFILE)) {
        trace(0, "cfgflex", "sending %s", CFGFILE);
        setinputline("TX cfg_file");
        const int lines = send_config(ch);
        trace(0, "cfgflex", "receive %s", OUTFILE);
        setinputline("RX cfg_result");
        receive_result(lines);
    }
    setinputline("Delay");
    for (int i = 0; i < DELAYS; ++i) {
        wdelay(DELAY_MS);
        tnc_drain(curtcb()->channel);
    }
    mblogout(LO_LOGOUT);
    tnc_disconnect(curtcb()->channel, 1);
}

} // namespace vm
