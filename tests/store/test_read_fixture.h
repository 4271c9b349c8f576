// test_read_fixture.h — messages stored by the real SEND path in a session
// task, then read and changed in the same task as other users: the mail
// files, index records and check list are looked at byte for byte.
#pragma once

#include "store/test_mailfile_fixture.h"

#include "commands/cmdoptions.h"
#include "store/read.h"

#include <string>

namespace vm::test {

constexpr int IDX_MARK = 14;
constexpr int IDX_READ = 22;
constexpr int IDX_LIFE = 51;
constexpr int IDX_TYPE = 61;

// Stores one message as the session's current user; its body lines are
// those fed to the script before. Returns the mail file name (lower case).
inline std::string store(char type, const char* line)
{
    session_t* s = cursession();
    s->msgtype = type;
    s->job = J_SEND;
    if (!mbsend(line, 0)) return "";
    std::string name = s->mailname;
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// The session acts as `call` from now on (a fresh user record).
inline void become(const char* call, int sysop = 0)
{
    session_t* s = cursession();
    std::snprintf(s->usercall, sizeof s->usercall, "%s", call);
    loaduser(call, &s->user, 1);
    s->sysop = std::uint8_t(sysop);
    s->pwok = 1;
    s->nextnum = 0;
    s->nextboard[0] = 0;
    s->board[0] = 0;
    script_clear_output(RADIO);
}

// A READ-like command line through the dispatcher's option kind.
inline int read_cmd(const char* args, int mode = 0)
{
    session_t* s = cursession();
    s->optkind = OPT_IREAD;
    s->job = J_READ;
    char line[200];
    std::snprintf(line, sizeof line, "%s", args);
    return mbread(line, mode);
}

inline int change_cmd(const char* args, int mode)
{
    char line[200];
    std::snprintf(line, sizeof line, "%s", args);
    return mbchange(line, mode, 1);
}

// The lines of a mail file (CR LF split).
inline std::vector<std::string> mail_lines(const std::string& path)
{
    return crlf_lines(file(path));
}

// Record n (from 1) of an index file, "" when missing.
inline std::string record(const std::string& path, int n)
{
    const std::string all = file(path);
    const std::size_t at = std::size_t(n - 1) * INDEXRECORD;
    return at + INDEXRECORD <= all.size() ? all.substr(at, INDEXRECORD) : "";
}

class ReadTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        read_hooks = read_hooks_t{};
    }
    void TearDown() override
    {
        read_hooks = read_hooks_t{};
        StoreTest::TearDown();
    }
    // What the radio user saw since the last become().
    static std::string seen() { return radio(); }
};

} // namespace vm::test
