// test_dispatch_fixture.h — a logged-in console session of DL1ABC for the
// dispatcher and command tests: the console window is the in-memory script 0,
// and the language file holds marker texts ("[81:%s]") so that a test sees
// which numbered message was printed with which argument.
#pragma once

#include "commands/channel.h"
#include "commands/dispatch.h"
#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/kernel_fixture.h"
#include "kernel/task.h"
#include "users/login.h"
#include "users/userdb.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace vm::test {

inline void write_marker_messages()
{
    std::filesystem::create_directory("msg");
    std::ofstream f("msg/messages.gb", std::ios::binary);
    f << "Test markers\n";
    for (int n = 0; n < MAXMSG; ++n) {
        f << "; message " << n << "\n";
        switch (n) {
        case 64: f << "\"[64:%ld]\"\n"; break;
        case 81: case 87: case 165: case 172: f << "\"[" << n << ":%s]\"\n"; break;
        default: f << "\"[" << n << "]\"\n"; break;
        }
    }
}

inline std::function<void()>& session_body()
{
    static std::function<void()> body;
    return body;
}

class DispatchTest : public KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        write_marker_messages();
        par = params_t{};
        cmdhooks = cmd_hooks_t{};
        login_hooks = login_hooks_t{};
        script_install();
        script_reset();
        output_install();
    }
    void TearDown() override
    {
        script_remove();
        cmdhooks = cmd_hooks_t{};
        login_hooks = login_hooks_t{};
        par = params_t{};
        KernelTest::TearDown();
    }

public:
    // Runs fn as the session task of DL1ABC, logged in at the console.
    static void session(std::function<void()> fn)
    {
        session_body() = std::move(fn);
        run([](char*) {
            session_t* s = cursession();
            tcb* t = curtcb();
            t->inkind = t->outkind = IO_WINDOW;
            msg_dealloc(1);
            userinit();
            loaduser("DL1ABC", &s->user, 1);
            std::strcpy(s->usercall, "DL1ABC");
            std::strcpy(s->uplink, "Console");
            s->user.lf = 0;
            s->user.lines = 0;
            s->user.helplevel = 0;
            s->user.echo = 0;
            session_body()();
        }, TF_SESSION);
    }

    static std::string out() { return script_output(0); }
    static void clear() { script_clear_output(0); }
};

} // namespace vm::test
