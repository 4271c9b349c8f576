// test_board_fixture.h — a box home for the board tree tests: a console
// session of DL1ABC (marker texts, see the dispatch fixture), an empty board
// table with the tree's hooks installed, and helpers to make boards and
// directories and to show the table as text.
#pragma once

#include "store/board.h"

#include "commands/test_dispatch_fixture.h"
#include "kernel/mbstart.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

namespace vm::test {

class BoardTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        par.tracelevel = 0;
        cleartree();
        mbstart_hooks = mbstart_hooks_t{};
        limits_hooks = limits_hooks_t{};
        install_boards();
    }
    void TearDown() override
    {
        cleartree();
        mbstart_hooks = mbstart_hooks_t{};
        limits_hooks = limits_hooks_t{};
        DispatchTest::TearDown();
    }

public:
    // Entries "NAME max min", or "NAME" alone for the default 999 1.
    static void boards_are(std::initializer_list<const char*> names)
    {
        for (const char* n : names) {
            char name[BOARDNAMELEN + 1];
            int maxlife = LIFEMAX, minlife = 1;
            std::sscanf(n, "%17s %d %d", name, &maxlife, &minlife);
            addtree(name, minlife, maxlife);
        }
        sorttree();
    }
    // The table as "NAME max/min" joined with ", ".
    static std::string dump()
    {
        std::string out;
        for (int i = 0; i < boardcount; ++i) {
            if (i) out += ", ";
            out += boards[i].name;
            out += " " + std::to_string(boards[i].maxlife) + "/" + std::to_string(boards[i].minlife);
        }
        return out;
    }
    static void put(const std::string& path, const std::string& bytes = "")
    {
        std::filesystem::path p(path);
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static void dir(const std::string& path) { std::filesystem::create_directories(path); }
    static bool exists(const std::string& path) { return std::filesystem::exists(path); }
    static std::string traces() { return file("trace/syslog_r.vmr"); }
};

} // namespace vm::test
