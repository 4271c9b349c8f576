// test_output_home.h — a box home for the output and language tests: the
// kernel in virtual time, scripted console and link channels, a small
// message file, and a way to run a test body as a session task.
#pragma once

#include "commands/channel.h"
#include "commands/output.h"
#include "commands/session.h"
#include "kernel/kernel_fixture.h"
#include "kernel/task.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace vm::test {

// The text of message n in the fixture file: "m<n>", except the few the
// output layer uses itself.
inline std::string fixture_text(int n, const char* lang = "gb") {
    switch (n) {
    case 155: return "%s (Y/N) ";
    case 156: return "*** stopped\\n";
    default: return "m" + std::to_string(n) + lang;
    }
}

// A message file with `count` texts, each above a comment line.
inline void write_messages(const char* lang, int count, const char* title = "Fixture") {
    std::filesystem::create_directories("msg");
    std::ofstream out(std::string("msg/messages.") + lang, std::ios::binary);
    out << title << "\r\n";
    for (int i = 0; i < count; ++i)
        out << "; message " << i << "\r\n\"" << fixture_text(i, lang) << "\"\r\n";
}

inline std::function<void()>& session_body() {
    static std::function<void()> body;
    return body;
}

// The session of the first task: a link user on channel LINK unless the
// body changes the kinds.
constexpr int LINK = 5;

inline void session_entry(char*) {
    tcb* t = curtcb();
    session_t* s = cursession();
    t->channel = LINK;
    t->inkind = t->outkind = IO_LINK;
    s->infile = s->outfile = s->savedinfile = -1;
    session_body()();
}

class OutputHome : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        lang_clear();
        script_reset();
        script_install();
    }
    void TearDown() override {
        script_remove();
        script_reset();
        lang_clear();
        KernelTest::TearDown();
    }
    // Runs body as a session task on link channel LINK until all tasks end.
    static void session(std::function<void()> body) {
        session_body() = std::move(body);
        run(session_entry, TF_SESSION);
        session_body() = nullptr;
    }
};

} // namespace vm::test
