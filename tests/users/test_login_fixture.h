// test_login_fixture.h — a box home for sessions: the shipped English texts,
// box parameters of a configured box, the scripted console and link channels,
// and a driver that runs one session task and waits for its end.
#pragma once

#include "kernel/kernel_fixture.h"

#include "commands/channel.h"
#include "commands/output.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/sema.h"
#include "kernel/task.h"
#include "users/login.h"
#include "users/userdb.h"

#include <cstring>
#include <filesystem>
#include <string>

namespace vm::test {

constexpr int RADIO = 5;          // the link channel of the radio user

inline std::filesystem::path source_root() {
    return std::filesystem::path(__FILE__).parent_path() / "../..";
}

inline void install_messages() {
    std::filesystem::create_directories("msg");
    std::filesystem::copy_file(source_root() / "data/msg/messages.gb", "msg/messages.gb",
                               std::filesystem::copy_options::overwrite_existing);
}

inline void configured_box() {
    par = params_t{};
    std::strcpy(par.boxcall, "DB0BOX");
    std::strcpy(par.boxadress, "DB0BOX.#BAY.DEU.EU");
    std::strcpy(par.boxheader, "Testbox");
    std::strcpy(par.sysopcall, "DL9SYS");
    std::strcpy(par.mycall[0], "DB0BOX-8");
    std::strcpy(par.mycall[1], "DB0BOX-7");
    std::strcpy(par.mycall[2], "DB0BOX-9");
    par.disable = 0;
    par.tracelevel = 0;          // every trace line reaches trace/syslog_r.vmr
}

// Everything traced so far.
inline std::string traced() { return file("trace/syslog_r.vmr"); }

// What a radio user saw, with the link's CR line ends read as LF.
inline std::string as_lines(std::string text) {
    for (char& c : text)
        if (c == '\r') c = '\n';
    return text;
}

class LoginTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        install_messages();
        configured_box();
        std::filesystem::create_directory("log");
        std::filesystem::create_directory("temp");
        script_install();
        script_reset();
        login_hooks = login_hooks_t{};
        install_login();
        clearusercache();
        lang_clear();            // the language table is built anew from this home
    }
    void TearDown() override {
        script_reset();
        script_remove();
        login_hooks = login_hooks_t{};
        clearusercache();
        lang_clear();            // no language blocks left for the next test
        par = params_t{};
        KernelTest::TearDown();
    }

    // Runs fn as a session task (on a link channel, or without one for 0)
    // after opening the user database, and waits until the task has ended.
    static void session(task_fn fn, int channel = RADIO, unsigned flags = TF_SESSION) {
        driver_fn() = fn;
        driver_channel() = channel;
        driver_flags() = flags;
        run([](char*) {
            userinit();
            const int tid = newprocess(driver_flags(), driver_channel(), driver_fn(), "user");
            while (tid > 0 && tcbof(tid)) wdelay(200);
        });
    }

    static std::string radio() { return as_lines(script_output(RADIO)); }

    // A stored user record (0 when the call is unknown).
    static int stored(const char* call, user_t& u_r) {
        static user_t found;
        static int result;
        static char wanted[8];
        std::snprintf(wanted, sizeof wanted, "%s", call);
        run([](char*) {
            clearusercache();
            result = loaduser(wanted, &found, 0);
        });
        u_r = found;
        return result;
    }

    // Creates a user record and changes it with edit before the session runs.
    static void prepare(const char* call, void (*edit)(user_t&)) {
        static char wanted[8];
        static void (*change)(user_t&);
        std::snprintf(wanted, sizeof wanted, "%s", call);
        change = edit;
        run([](char*) {
            userinit();
            user_t u{};
            loaduser(wanted, &u, 1);
            change(u);
            saveuser(&u);
            clearusercache();
        });
    }

private:
    static task_fn& driver_fn() { static task_fn f; return f; }
    static int& driver_channel() { static int c; return c; }
    static unsigned& driver_flags() { static unsigned f; return f; }
};

} // namespace vm::test
