// test_writetext_fixture.h — a box home for the acceptance decision and the
// body receiver: the storing fixture with the full decision and receiver
// installed, generated mails captured, and a session whose input comes from
// a file (so bodies with any bytes, binary parts included, arrive exactly).
#pragma once

#include "store/test_mailfile_fixture.h"

#include "store/accept.h"
#include "store/body.h"

#include <string>
#include <utility>
#include <vector>

namespace vm::test {

// The generated mails: send line and text.
inline std::vector<std::pair<std::string, std::string>>& mails()
{
    static std::vector<std::pair<std::string, std::string>> m;
    return m;
}

inline void capture_genmail(const char* line, const char* text) { mails().emplace_back(line, text); }

// The session's input becomes the file holding `text`.
inline void input_from(const std::string& text)
{
    static int n = 0;
    const std::string path = "temp/input" + std::to_string(++n) + ".txt";
    write_file(path, text);
    session_t* s = cursession();
    tcb* t = curtcb();
    s->previnkind = std::uint8_t(t->inkind);
    s->infile = s_open(path.c_str(), "lrb");
    t->inkind = IO_FILE;
}

// A text file read back with its CR LF line ends as LF.
inline std::string lf_text(const std::string& path)
{
    std::string out;
    for (char c : file(path))
        if (c != '\r') out += c;
    return out;
}

// What one reception left behind.
struct body_t {
    int ack = -1;
    std::string text;                 // the mail file, CR LF read as LF
    int pcfield = 0;
    long msgsize = 0;
    char kind = 0;
    long eqfield = 0;
    int boardlife = 0;
    int lifetime = 0;
};

// Receives a body from `input` into "temp/mail" in the current session.
inline body_t receive_body(const std::string& input)
{
    session_t* s = cursession();
    std::snprintf(s->filename, sizeof s->filename, "temp/mail");
    std::filesystem::remove("temp/mail");
    input_from(input);
    FILE* f = s_fopen(s->filename, "lw+t");
    body_t b;
    b.ack = writetext(f);
    b.text = lf_text("temp/mail");
    b.pcfield = s->pcfield;
    b.msgsize = s->msgsize;
    b.kind = s->msgflags[3];
    b.eqfield = s->eqfield;
    b.boardlife = s->boardlife;
    b.lifetime = s->lifetime;
    return b;
}

// The session plays a sender: 0 user, 1 configured partner, 2 unconfigured one.
inline void sender(int fwdmode, const char* call = "DL1ABC", bool sysop = false)
{
    session_t* s = cursession();
    s->fwdmode = std::int16_t(fwdmode);
    s->sysop = sysop ? 1 : 0;
    std::snprintf(s->usercall, sizeof s->usercall, "%s", call);
}

class AcceptTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        accept_hooks = accept_hooks_t{};
        install_accept();
        accept_hooks.genmail = capture_genmail;
        mails().clear();
    }
    void TearDown() override
    {
        accept_hooks = accept_hooks_t{};
        mails().clear();
        StoreTest::TearDown();
    }
};

} // namespace vm::test
