// test_mailfile_fixture.h — a configured box home for storing messages: the
// shipped texts, the user database, the BID database, an info and a user
// path, boards made on demand, and a session task of DL1ABC on the radio
// channel whose body lines come from the script.
#pragma once

#include "users/test_login_fixture.h"

#include "commands/dispatch.h"
#include "store/bid.h"
#include "store/board.h"
#include "store/index.h"
#include "store/mailfile.h"
#include "store/store_hooks.h"
#include "kernel/systime.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vm::test {

inline std::function<void()>& store_body()
{
    static std::function<void()> body;
    return body;
}

// A board of the tree with its lifetimes (made when missing).
inline void makeboard(const char* parent, const char* leaf, int maxlife, int minlife)
{
    char full[BOARDNAMELEN + 1];
    std::snprintf(full, sizeof full, "%s%s%s", parent[0] == '/' ? "" : parent,
                  parent[0] == '/' ? "" : "/", leaf);
    if (!findboard(full)) mkboard(parent, leaf, 1);
    if (board_t* b = boardentry(findboard(full))) {
        b->maxlife = std::uint16_t(maxlife);
        b->minlife = std::uint16_t(minlife);
    }
}

// The lines of a file, split at CR LF (a missing last line end is kept as is).
inline std::vector<std::string> crlf_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// The mail files (7-character names) of a directory, sorted.
inline std::vector<std::string> mailfiles(const std::string& dir)
{
    std::vector<std::string> names;
    if (!std::filesystem::is_directory(dir)) return names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.size() == 7) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The box's databases and board tree, made in the first task.
inline void boxstart()
{
    userinit();
    bidinit(1);
    readtree(par.infopath);
}

class StoreTest : public LoginTest {
protected:
    void SetUp() override
    {
        LoginTest::SetUp();
        cmdhooks = cmd_hooks_t{};
        store_hooks = store_hooks_t{};
        std::filesystem::create_directories("info");
        std::filesystem::create_directories("user");
        install_store();
    }
    void TearDown() override
    {
        store_hooks = store_hooks_t{};
        cmdhooks = cmd_hooks_t{};
        bid_hooks = bid_hooks_t{};
        LoginTest::TearDown();
    }

    // Runs fn in a session task of DL1ABC on the radio channel (input from the
    // script of RADIO), after the box start; returns when the task has ended.
    static void in_session(std::function<void()> fn)
    {
        store_body() = std::move(fn);
        run([](char*) {
            boxstart();
            const int tid = newprocess(TF_SESSION, RADIO, [](char*) {
                session_t* s = cursession();
                std::strcpy(s->usercall, "DL1ABC");
                std::strcpy(s->uplink, "DB0XYZ");
                loaduser("DL1ABC", &s->user, 1);
                s->logintime = utctime();
                store_body()();
            }, "user");
            while (tid > 0 && tcbof(tid)) wdelay(200);
        });
    }
};

} // namespace vm::test
