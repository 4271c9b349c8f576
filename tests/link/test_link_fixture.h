// test_link_fixture.h — the box's link side over the loopback port in
// simulated time: a home without TCP ports, link calls DB0XYZ and DB0XYZ-7,
// the link operations installed, a stand-in for the login session that
// records what it was started with, and the console window captured.
#pragma once

#include "kernel/kernel_fixture.h"

#include "commands/channel.h"
#include "commands/dispatch.h"
#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/mbstart.h"
#include "kernel/standing.h"
#include "kernel/task.h"
#include "link/channel_table.h"
#include "link/l2api.h"
#include "link/l2loop.h"
#include "link/link.h"
#include "platform/clock.h"

#include <cstring>
#include <string>
#include <vector>

namespace vm::test {

// One start of the stand-in session.
struct started_session {
    int tid;
    int channel;
    std::string call, uplink, calledcall, downlink, taskname, peerhost;
};

inline std::vector<started_session>& sessions() {
    static std::vector<started_session> s;
    return s;
}

// What the stand-in does after recording itself; by default it waits.
inline void (*&session_body())() {
    static void (*body)() = nullptr;
    return body;
}

inline std::string& window_text() {
    static std::string w;
    return w;
}

inline int standin_session(const char* call, const char* uplink, const char* calledcall) {
    const tcb* t = curtcb();
    const session_t* s = cursession();
    sessions().push_back({t->tid, t->channel, call, uplink, calledcall, t->downlink, t->name,
                          s ? s->peerhost : "?"});
    if (session_body()) session_body()();
    else
        while (!box.shutdown_req) wdelay(100);
    return 1;
}

// Everything the box sent to a station so far.
inline std::string received(int station) {
    std::string s;
    char buf[512];
    for (int n; (n = l2::loop_recv(station, buf, sizeof buf)) > 0;) s.append(buf, std::size_t(n));
    return s;
}

inline void send(int station, const std::string& text) {
    l2::loop_send(station, text.data(), int(text.size()));
}

// Sleeps in steps until cond holds or ms have passed; 1 when it holds.
template <class F> int wait_until(F cond, unsigned ms) {
    for (unsigned waited = 0; waited < ms; waited += 55) {
        if (cond()) return 1;
        wdelay(55);
    }
    return cond() ? 1 : 0;
}

inline std::string traced() { return file("trace/syslog_r.vmr"); }

class LinkTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        std::ofstream("l2ports.vmr") << "; no TCP ports in tests\n";
        par = params_t{};
        std::strcpy(par.boxcall, "DB0XYZ");
        std::strcpy(par.mycall[0], "DB0XYZ");
        std::strcpy(par.mycall[1], "DB0XYZ-7");
        par.tracelevel = 0;
        saved_link_ = link_channel;
        saved_window_ = window_channel;
        saved_standing_ = standing;
        saved_mbstart_ = mbstart_hooks;
        saved_cmd_ = cmdhooks;
        install_link();
        link_hooks = link_hooks_t{};
        link_hooks.session = standin_session;
        sessions().clear();
        session_body() = nullptr;
        window_text().clear();
        window_channel.put = [](int c) { window_text() += char(c); };
        mailbox_ready = true;
    }
    void TearDown() override {
        tnc_exit();
        l2::shutdown();
        mailbox_ready = false;
        link_hooks = link_hooks_t{};
        link_channel = saved_link_;
        window_channel = saved_window_;
        standing = saved_standing_;
        mbstart_hooks = saved_mbstart_;
        cmdhooks = saved_cmd_;
        monreq = monreq_t{};
        par = params_t{};
        KernelTest::TearDown();
    }

    // Runs body as the first task with the login daemon started and its
    // service open; afterwards the box is shut down the way the daemon does it.
    static void with_logind(task_fn body) {
        body_fn() = body;
        box.stop = false;
        box.shutdown_req = false;
        run([](char*) {
            start_logind();
            wait_until([] { return tncports != 0; }, 1000);
            body_fn()(nullptr);
            request_shutdown("test");
        });
    }

private:
    static task_fn& body_fn() { static task_fn f; return f; }
    link_ops saved_link_{};
    window_ops saved_window_{};
    standing_hooks saved_standing_{};
    mbstart_hooks_t saved_mbstart_{};
    cmd_hooks_t saved_cmd_{};
};

} // namespace vm::test
