// userdb_fixture.h — a fresh home directory with default parameters, a way
// to run a test body as a task with a session, and raw access to the files.
#pragma once

#include "commands/channel.h"
#include "commands/session.h"
#include "config/params.h"
#include "kernel/kernel_fixture.h"
#include "kernel/task.h"
#include "users/userdb.h"

#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>

namespace vm::test {

using rawrec = std::array<std::uint8_t, USER_RECSIZE>;

class UserDbTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        par = params_t{};
        par.tracelevel = 0;            // reports too
        clearusercache();
    }
    void TearDown() override {
        clearusercache();
        KernelTest::TearDown();
    }

    // Runs body as the first task (with a session record) until it ends.
    static void in_task(std::function<void()> body) {
        static std::function<void()> current;
        current = std::move(body);
        run([](char*) { current(); }, TF_SESSION);
        current = nullptr;
    }

public:
    static rawrec record_at(const std::string& path, std::uint32_t n) {
        rawrec r{};
        const std::string f = file(path);
        if ((n + 1) * std::size_t(USER_RECSIZE) <= f.size())
            std::memcpy(r.data(), f.data() + n * std::size_t(USER_RECSIZE), USER_RECSIZE);
        return r;
    }
    static user_t user_at(const std::string& path, std::uint32_t n) {
        user_t u;
        user_decode(record_at(path, n).data(), u);
        return u;
    }
    static std::uint32_t slot(std::uint16_t h) {
        const std::string f = file("userh2.vmr");
        const std::size_t at = std::size_t(h) * 4;
        if (at + 4 > f.size()) return 0xFFFFFFFF;
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | std::uint8_t(f[at + std::size_t(i)]);
        return v;
    }
    static long records(const std::string& path = "users4.vmr") {
        return long(file(path).size() / USER_RECSIZE);
    }
    static void write_file(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    static void append_raw(std::string& file_bytes, const rawrec& r) {
        file_bytes.append(reinterpret_cast<const char*>(r.data()), r.size());
    }
    static rawrec encoded(const user_t& u) {
        rawrec r{};
        user_encode(u, r.data());
        return r;
    }
    static unsigned mode_of(const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0xFFFF;
    }
    static std::string traces() { return file("trace/syslog_r.vmr"); }

    // An English message file in which the texts used here say what they hold.
    static void write_messages() {
        std::filesystem::create_directory("msg");
        std::ofstream out("msg/messages.gb", std::ios::binary);
        out << "English\r\n";
        for (int n = 0; n < 477; ++n) {
            std::string text = "m" + std::to_string(n);
            if (n == 79) text = "quota %d kB\\n";
            if (n == 80) text = "quota used up\\n";
            if (n == 259) text = "%ld read, %ld found\\n";
            if (n == 260) text = "all users:\\n";
            if (n == 261) text = "logged in:\\n";
            out << "\"" << text << "\"\r\n";
        }
    }

    // Output of the current task goes to the scripted console window.
    static void capture_output() {
        script_install();
        script_reset();
        curtcb()->outkind = IO_WINDOW;
    }
    static std::string captured() {
        const std::string out = script_output(0);
        script_remove();
        return out;
    }
};

} // namespace vm::test
