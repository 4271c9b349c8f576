// test_index_fixture.h — board directories with mail files written byte for
// byte as the store writes them, and a session task to index them in.
#pragma once

#include "commands/session.h"
#include "config/params.h"
#include "kernel/fname.h"
#include "kernel/kernel_fixture.h"
#include "kernel/numcode.h"
#include "kernel/task.h"
#include "store/bid.h"
#include "store/board.h"
#include "store/index.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace vm::test {

// One mail file; the defaults make a valid bulletin.
struct mail {
    std::string to = "ALL";
    std::string from = "DL1ABC";
    std::string tilde;
    std::string at = "WW";
    std::string bid = "";
    int life = 0;
    int boardlife = 30;
    std::uint32_t lines = 3;
    std::uint32_t size = 120;
    std::uint32_t eq = 0;
    std::string typeflags = "B!!!!!";      // type and flags 1..5
    std::string fwdline;                    // padded with dots to 168
    std::string readline;                   // padded with dots to 252
    std::string subject = "Hello world";
    std::string body = "R:260101/1200z @:MYCALL.#BAY.DEU.EU\r\n\r\nline 1\r\n";
};

inline std::string padded(std::string s, std::size_t n, char fill) {
    if (s.size() < n) s.append(n - s.size(), fill);
    return s;
}

inline std::string header_of(const mail& m) {
    char at[64], bid[32], life[16];
    std::snprintf(at, sizeof at, "@%-39s ", m.at.c_str());
    std::snprintf(bid, sizeof bid, "$%-12s ", m.bid.c_str());
    std::snprintf(life, sizeof life, "#%3.3d %3.3d ", m.life, m.boardlife);
    std::string h = m.to + " < " + m.from + " ";
    if (!m.tilde.empty()) h += "~" + m.tilde + " ";
    h += at;
    if (!m.bid.empty()) h += bid;
    h += life;
    h += std::string("%") + dezasc(m.lines, 2);
    h += dezasc(packsize(m.size), 3);
    h += std::string(" =") + dezasc(m.eq, 3) + " ";
    h += "|" + padded(m.typeflags, 16, '!') + " ";
    return h;
}

inline std::string mailtext(const mail& m) {
    return header_of(m) + "\r\n" + padded(m.fwdline, 168, '.') + "\r\n" +
           padded(m.readline, 252, '.') + "\r\n" + m.subject + "\r\n" + m.body;
}

inline void write_boxfile(const std::string& path, const std::string& bytes) {
    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    if (!dir.empty()) std::filesystem::create_directories(dir);
    std::ofstream(path, std::ios::binary) << bytes;
}

// The mail file name of time `t` (seconds), lower case
// as on disk.
inline std::string name_at(std::int32_t t) {
    std::string n = newfname(t);
    for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
    return n;
}

inline std::vector<std::string> records_of(const std::string& path) {
    std::string all = file(path);
    std::vector<std::string> out;
    for (std::size_t i = 0; i + INDEXRECORD <= all.size(); i += INDEXRECORD)
        out.push_back(all.substr(i, INDEXRECORD));
    return out;
}

inline std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

class IndexTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        par = params_t{};
        par.tracelevel = 0;
        par.disable = 0;
        bid_hooks = bid_hooks_t{};
        alloctree();
        cleartree();
        body() = nullptr;
    }
    void TearDown() override {
        cleartree();
        par = params_t{};
        body() = nullptr;
        KernelTest::TearDown();
    }

    static std::function<void()>& body() {
        static std::function<void()> fn;
        return fn;
    }
    // Runs fn in a task with a session, until every task has ended.
    static void in_session(std::function<void()> fn) {
        body() = std::move(fn);
        run([](char*) { body()(); }, TF_SESSION);
    }
    // Makes board `dir` (below info) the session's current board.
    static void use_board(const char* board, const char* dir) {
        session_t* s = cursession();
        std::snprintf(s->mailboard, sizeof s->mailboard, "%s", board);
        std::snprintf(s->dirmask, sizeof s->dirmask, "%s/*.*", dir);
        std::snprintf(s->listpath, sizeof s->listpath, "%s/list.vmr", dir);
        s->userboard = 0;
    }
    static std::string traces() { return file("trace/syslog_r.vmr"); }
};

} // namespace vm::test
