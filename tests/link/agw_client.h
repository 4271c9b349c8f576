// agw_client.h — a scripted station on a soundcard modem's AGW interface: it
// registers its call (so the modem accepts connections to it), opens and
// ends connected-mode sessions and exchanges text on them. Runs on the real
// clock in the test's own thread.
#pragma once

#include "box_process.h"

#include <cstdint>
#include <string>

namespace vm::test {

class agw_client {
public:
    struct frame {
        char kind = 0;
        std::string from, to, data;
    };

    agw_client() = default;
    ~agw_client();
    agw_client(const agw_client&) = delete;
    agw_client& operator=(const agw_client&) = delete;

    bool open(int port, int ms = 10000);

    // 'X': the modem answers connections to call; true when it agreed.
    bool register_call(const std::string& call);
    // 'C': connect own > dest; true when the modem reports the link up.
    bool connect(const std::string& own, const std::string& dest, int ms);
    // 'D': text on the link own > dest, handed over in pieces of at most
    // `piece` bytes. A piece longer than the link's N1 is sent by the modem
    // in segments on a 2.2 link.
    void send(const std::string& own, const std::string& dest, const std::string& text,
              std::size_t piece = 256);
    // 'd': disconnect.
    void disconnect(const std::string& own, const std::string& dest);

    // Waits until a link reported up ('C', either direction) since the last
    // wait; its remote call, "" after ms.
    std::string wait_connected(int ms);
    // True when the link has been reported down ('d') within ms.
    bool wait_disconnected(int ms);
    // Waits until want has come on the links after what an earlier until()
    // matched; what came up to it is in since().
    bool until(const std::string& want, int ms);
    const std::string& since() const { return last_; }
    const std::string& text() const { return text_; }    // everything received as data

private:
    void put(char kind, const std::string& from, const std::string& to, const std::string& data);
    bool read_frame(int ms);           // one frame into the state below, false on timeout or close
    template <class F> bool wait(F cond, int ms);

    int fd_ = -1;
    std::string inbuf_;
    std::string text_, last_;
    std::size_t mark_ = 0;
    int registered_ = -1;
    int ups_ = 0, downs_ = 0, ups_seen_ = 0, downs_seen_ = 0;
    std::string last_up_;
};

} // namespace vm::test
