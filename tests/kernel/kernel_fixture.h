// kernel_fixture.h — runs the task kernel in simulated time inside a fresh
// temporary home directory.
#pragma once

#include "kernel/box.h"
#include "kernel/hooks.h"
#include "kernel/task.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace vm::test {

// What kernel listings printed (the user output hook).
inline std::string& output() {
    static std::string out;
    return out;
}

inline std::string file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Writes a file below the temporary home, making its directories.
inline void write_file(const std::string& path, const std::string& bytes) {
    const std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

class KernelTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vmtest.XXXXXX";
        dir_ = mkdtemp(tmpl);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        std::filesystem::create_directory("trace");
        platform::set_virtual_clock(true);
        box.stop = false;
        box.shutdown_req = false;
        saved_hooks_ = hooks;
        output().clear();
        hooks.output = [](const char* text) { output() += text; };
    }
    void TearDown() override {
        hooks = saved_hooks_;
        box.stop = false;
        box.shutdown_req = false;
        platform::set_virtual_clock(false);
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }

    // Runs fn as the first task until every task has ended.
    static void run(task_fn fn, unsigned flags = 0) { maintask_with(fn, "Test", flags); }

private:
    std::filesystem::path dir_, old_;
    kernel_hooks saved_hooks_;
};

} // namespace vm::test
