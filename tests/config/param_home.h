// param_home.h — a box home in a temporary directory for the parameter
// tests: "trace" exists so the system log can be read back, the clock is
// virtual, the parameter block and its hooks start fresh.
#pragma once

#include "config/hooks.h"
#include "config/params.h"
#include "kernel/hooks.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vm::test {

class ParamHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        old_ = std::filesystem::current_path();
        std::string tmpl = (std::filesystem::temp_directory_path() / "vm_par_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        std::filesystem::create_directories(dir_ / "trace");
        std::filesystem::current_path(dir_);
        platform::set_virtual_clock(true);
        par = params_t{};
        cfghooks = config_hooks{};
        hooks.output = nullptr;
    }
    void TearDown() override
    {
        par = params_t{};
        cfghooks = config_hooks{};
        hooks.output = nullptr;
        platform::set_virtual_clock(false);
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }

    static std::string slurp(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void put(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    static bool exists(const std::string& path) { return std::filesystem::exists(path); }

    // The trace lines ("#S name: text") written to the system log so far.
    static std::vector<std::string> traces()
    {
        std::vector<std::string> out;
        std::istringstream in(slurp("trace/syslog.vmr"));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const auto at = line.find(": #");
            if (at != std::string::npos)
                out.push_back(line.substr(at + 2));
        }
        return out;
    }
    static void clear_traces() { std::filesystem::remove("trace/syslog.vmr"); }

    std::filesystem::path old_, dir_;
};

} // namespace vm::test
