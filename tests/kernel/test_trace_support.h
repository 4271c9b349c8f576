// test_trace_support.h — a box home in a temporary directory for the trace
// and log tests: "trace" and "fwd/wlog" exist, the clock is virtual and
// stands at a known second, the box runs on UTC.
#pragma once

#include "config/params.h"
#include "kernel/box.h"
#include "kernel/systime.h"
#include "kernel/hooks.h"
#include "kernel/trace.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vm::test {

// 2026-01-01 13:05:09 UTC
constexpr std::int64_t TRACE_T0 = 1767225600 + 13 * 3600 + 5 * 60 + 9;
inline const std::string STAMP = "01.01.26 13:05:09z";

class TraceHome : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::string tmpl = (std::filesystem::temp_directory_path() / "vm_trace_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        std::filesystem::create_directories(dir_ / "trace");
        std::filesystem::create_directories(dir_ / "fwd" / "wlog");
        std::filesystem::current_path(dir_);
        platform::set_virtual_clock(true, TRACE_T0);
        systime_reset();
        saved_par_ = par;
        par.tracelevel = 1;
        par.pcisutc = 1;
        box.stop = false;
        box.shutdown_req = false;
        box.fatal[0] = 0;
        set_cmdmask(nullptr);
        saved_hooks_ = console_hooks;
        console_hooks = console_hooks_t{};
        saved_kernel_hooks_ = hooks;
        ring();
    }
    void TearDown() override {
        box.stop = false;
        box.shutdown_req = false;
        par = saved_par_;
        set_cmdmask(nullptr);
        console_hooks = saved_hooks_;
        hooks = saved_kernel_hooks_;
        ring();
        platform::set_virtual_clock(false);
        systime_reset();
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }

    static std::string slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static bool exists(const std::string& path) { return std::filesystem::exists(path); }
    // Lines without their CR LF; a last line without one is kept as it is.
    static std::vector<std::string> lines(const std::string& path) {
        std::string all = slurp(path);
        std::vector<std::string> out;
        size_t pos = 0;
        for (size_t end; (end = all.find("\r\n", pos)) != std::string::npos; pos = end + 2)
            out.push_back(all.substr(pos, end - pos));
        if (pos < all.size()) out.push_back(all.substr(pos));
        return out;
    }
    // Everything the console trace ring holds (and empties it).
    static std::string ring() {
        std::string s;
        for (int c; (c = tracering_get()) >= 0;) s += char(c);
        return s;
    }

    std::filesystem::path old_, dir_;
    console_hooks_t saved_hooks_;
    kernel_hooks saved_kernel_hooks_;
    params_t saved_par_;
};

} // namespace vm::test
