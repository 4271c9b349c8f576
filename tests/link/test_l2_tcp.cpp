// TCP ports over real sockets on 127.0.0.1 (ephemeral ports): the link port
// with a raw client, the telnet login with its password check, turning away
// callers the box cannot take, outgoing routes, links that break.
#include "link/l2_link.h"
#include "link/l2_tcp.h"
#include "link/l2api.h"

#include "config/params.h"
#include "kernel/iowait.h"
#include "kernel/kernel_fixture.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace vm::l2 {
namespace {

// A std::string rather than a literal, so that + joins it to the command bytes that follow.
const std::string IAC1 = "\xff";

// Stands in for the user data. The caller's buffer must hold at least 8 bytes, seven characters
// and the zero. An empty text with result 1 is a different case from a wrong password and gets its
// own refusal.
int password_of(const char* call, char* out) {
    if (!std::strcmp(call, "DL1ABC")) return std::strcpy(out, "Secret1"), 1;
    out[0] = 0;
    return 1;      // known user without a terminal password
}

// Binding to port 0 makes the system choose a free port, which getsockname then reads back in
// network byte order. The backlog lets a connection complete before anyone calls accept. The
// caller owns the returned socket.
int listener_on(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// Each test runs with a telnet port, a link port and two routes, one to a live listener and one to
// a port where nobody answers. The box runs only when a test polls it, so every helper that waits
// for something must call poll() itself.
class L2Tcp : public test::KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        // par is global, so the whole call table is saved here and put back in TearDown.
        std::memcpy(saved_, par.mycall, sizeof saved_);
        std::strcpy(par.mycall[0], "DB0XYZ");
        set_pwlookup(password_of);
        route_fd_ = listener_on(route_port_);
        // Opening and closing a listener yields a port number that was just free, so a connect to
        // it is refused.
        int closed_port;
        ::close(listener_on(closed_port));     // nobody listens there any more
        FILE* f = std::fopen(PORTFILE, "w");
        // The lines' order gives the port numbers: telnet is 1 and link is 2. Port 0 in the file
        // leaves the choice to the system, so the real numbers have to be asked for with
        // listen_port after init.
        std::fprintf(f, "tcp 127.0.0.1:0 telnet\ntcp 127.0.0.1:0 link\n"
                        "route DB0ABC tcp 127.0.0.1:%d\nroute DB0OFF tcp 127.0.0.1:%d\n",
                     route_port_, closed_port);
        std::fclose(f);
        ASSERT_EQ(init(), 5);
        telnet_ = listen_port(1);
        linkport_ = listen_port(2);
        ASSERT_GT(telnet_, 0);
        ASSERT_GT(linkport_, 0);
    }
    void TearDown() override {
        // A test that closes a client itself must take it out of clients_ first, or its number
        // would be closed a second time here and might by then belong to another socket.
        for (int fd : clients_) ::close(fd);
        shutdown();
        ::close(route_fd_);
        set_pwlookup(nullptr);
        std::memcpy(par.mycall, saved_, sizeof saved_);
        KernelTest::TearDown();
    }

    // The connect is blocking and completes in the kernel without a poll of the box. Only
    // afterwards is the socket made non-blocking, so that recv in until() returns at once when
    // nothing has come. EXPECT is used because ASSERT cannot stand in a function that returns a
    // value.
    int client(int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(std::uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        clients_.push_back(fd);
        return fd;
    }
    // The texts are short enough for the socket buffer, so one send must take them whole.
    static void put(int fd, const std::string& s) { ASSERT_EQ(::send(fd, s.data(), s.size(), 0), ssize_t(s.size())); }

    // Polls the service and reads the client until `want` has come (or the peer
    // closed, eof set); waits on the socket, never on a clock.
    std::string until(int fd, const std::string& want, bool* eof = nullptr, int rounds = 400) {
        std::string got;
        for (int i = 0; i < rounds; ++i) {
            // Unqualified, this is the link service's poll; with :: in front it is the system
            // call.
            poll();
            char buf[4096];
            const ssize_t k = ::recv(fd, buf, sizeof buf, 0);
            if (k > 0) got.append(buf, std::size_t(k));
            // Zero means the peer has closed. A negative result is only "nothing yet" on a
            // non-blocking socket, and the loop goes on.
            if (k == 0) {
                if (eof) *eof = true;
                return got;
            }
            if (!want.empty() && got.find(want) != std::string::npos) return got;
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 5);
        }
        return got;
    }
    // Polls the service until the box sees a new incoming link.
    int incoming_link() {
        for (int i = 0; i < 400; ++i) {
            poll();
            if (const int h = incoming("DB0XYZ")) return h;
            ::poll(nullptr, 0, 2);
        }
        return 0;
    }
    static std::string read_all(int h) {
        std::string s;
        while (const rxframe* f = next_frame(h)) {
            s.append(reinterpret_cast<const char*>(f->data), f->len);
            control(LC_FRAME_DONE, h);
        }
        return s;
    }
    // Collects whole frames until at least n bytes are there, so more than n may come back. A
    // short result means the data did not arrive in time.
    std::string box_reads(int h, std::size_t n) {
        std::string s;
        for (int i = 0; i < 400 && s.size() < n; ++i) {
            poll();
            s += read_all(h);
            if (s.size() < n) ::poll(nullptr, 0, 2);
        }
        return s;
    }
    static void box_sends(int h, const std::string& s) {
        for (unsigned char c : s) queue_byte(h, c);
        control(LC_SEND, h);
    }
    // Returns the last state seen, so a failed expectation shows where the link got stuck; 0 means
    // it ended.
    int gone_after_polls(int h) {
        for (int i = 0; i < 400 && link_state(h) != 0; ++i) {
            poll();
            ::poll(nullptr, 0, 2);
        }
        return link_state(h);
    }

    int telnet_ = 0, linkport_ = 0, route_fd_ = -1, route_port_ = 0;
    std::vector<int> clients_;
    // Must have the same shape as par.mycall, since sizeof saved_ sets the length of both copies.
    char saved_[MAXMYCALL][10];
};

TEST_F(L2Tcp, LinkPortRawClient) {
    const int c = client(linkport_);
    // Login line and first data go out in a single write. The bytes behind the line end must be
    // kept until the box accepts the link.
    put(c, "dl1abc-3 DB0AA DB0BB\r\ndir\r");
    const int h = incoming_link();
    ASSERT_NE(h, 0);
    char call[12];
    addr_text(info(h)->remote, call);
    EXPECT_STREQ(call, "DL1ABC-3");
    addr_text(info(h)->local, call);
    EXPECT_STREQ(call, "DB0XYZ");
    ASSERT_EQ(info(h)->ndigi, 2);
    EXPECT_STREQ(peerhost(h), "127.0.0.1");
    // The uplink text is empty for a link port; a telnet login gives "TELNET".
    EXPECT_STREQ(uplink(h), "");
    control(LC_ACCEPT, h);
    EXPECT_EQ(box_reads(h, 4), "dir\r") << "the LF of the login line is not data";
    box_sends(h, "No mail.\r");
    EXPECT_EQ(until(c, "mail.\r"), "No mail.\r") << "a link port is a radio link: CR is the line end";
    ::close(c);
    // The only client was closed just above, so TearDown must not close it again.
    clients_.clear();
    EXPECT_EQ(gone_after_polls(h), 0);
}

TEST_F(L2Tcp, LinkPortIsEightBitTransparent) {
    const int c = client(linkport_);
    put(c, "DL1ABC\r");
    const int h = incoming_link();
    ASSERT_NE(h, 0);
    control(LC_ACCEPT, h);
    std::string all;
    for (int i = 0; i < 256; ++i) all += char(i);
    // Adds what a telnet port would change: CR LF and lone LF as line ends, and a doubled 0xFF
    // that would shrink to one.
    all += "\r\n\n\r\xff\xff";
    put(c, all);
    EXPECT_EQ(box_reads(h, all.size()), all);
    box_sends(h, all);
    // The pair of 0xFF occurs only at the very end, as the 0xFF of the counted bytes is followed
    // by CR. Waiting for it therefore reads everything.
    EXPECT_EQ(until(c, "\xff\xff"), all);
}

// The text cannot be a call, so the client gets a message and the close, and the box is never
// offered a link.
TEST_F(L2Tcp, LinkPortRefusesABadLoginText) {
    const int c = client(linkport_);
    put(c, "not a call!\n");
    bool eof = false;
    EXPECT_NE(until(c, "", &eof).find("Invalid login text."), std::string::npos);
    EXPECT_TRUE(eof);
    EXPECT_EQ(incoming("DB0XYZ"), 0);
}

// Telnet options are three bytes: 0xFF, then WILL (0xFB), WONT (0xFC) or DO (0xFD), then the
// option, 1 for echo and 3 for suppress-go-ahead. By announcing WILL ECHO the box makes the client
// stop showing what is typed; WONT ECHO after the password hands that back.
TEST_F(L2Tcp, TelnetLogin) {
    const int c = client(telnet_);
    EXPECT_EQ(until(c, "Call: "), "Call: ");
    put(c, IAC1 + "\xfd\x03");        // a telnet client: DO SUPPRESS-GO-AHEAD
    put(c, "dl1abc\r\n");
    const std::string pw = until(c, "Password: ");
    EXPECT_NE(pw.find(IAC1 + "\xfb\x03"), std::string::npos) << "SGA answered";
    EXPECT_NE(pw.find(IAC1 + "\xfb\x01" + "Password: "), std::string::npos) << "echo off for the password";
    put(c, "Secret1\r\n");
    EXPECT_NE(until(c, IAC1 + "\xfc\x01").find(IAC1 + "\xfc\x01"), std::string::npos) << "echo back on";
    const int h = incoming_link();
    ASSERT_NE(h, 0);
    char call[12];
    addr_text(info(h)->remote, call);
    EXPECT_STREQ(call, "DL1ABC");
    EXPECT_STREQ(uplink(h), "TELNET");
    EXPECT_STREQ(peerhost(h), "127.0.0.1");
    control(LC_ACCEPT, h);
    box_sends(h, "Hello\rDL1ABC de DB0XYZ>\r");
    EXPECT_EQ(until(c, "XYZ>\r\n"), "Hello\r\nDL1ABC de DB0XYZ>\r\n");
    // Three kinds of line end in one write, LF, CR LF and CR, each become one CR: 4 + 5 + 5 = 14
    // bytes.
    put(c, "dir\nlist\r\nquit\r");
    EXPECT_EQ(box_reads(h, 14), "dir\rlist\rquit\r");
    // In telnet a data byte 0xFF is sent doubled; the box must see it once, and its own must go
    // out twice.
    put(c, "\xff\xff");
    EXPECT_EQ(box_reads(h, 1), "\xff");
    box_sends(h, "\xff");
    EXPECT_EQ(until(c, "\xff\xff"), "\xff\xff");
}

// The caller sends bare LF and no telnet commands, like netcat, and still gets through the login.
// The prompts are only waited for, their text does not matter here.
TEST_F(L2Tcp, RawClientOnTheTelnetPort) {
    const int c = client(telnet_);
    until(c, "Call: ");
    put(c, "DL1ABC\n");
    until(c, "Password: ");
    put(c, "Secret1\n");
    const int h = incoming_link();
    ASSERT_NE(h, 0);
    control(LC_ACCEPT, h);
    put(c, "dir\n");
    EXPECT_EQ(box_reads(h, 4), "dir\r");
}

// A null password means the caller is refused before being asked for one, which differs from an
// empty password that is typed and sent.
struct refusal {
    const char* what;
    const char* call;
    const char* password;
    const char* line;          // what the caller reads before the close
    const char* logged;        // in "trace/pwlog.vmr", null: nothing
};

// The wrong passwords are near misses: one differs only in the case of a letter, one has an extra
// character at the end. The first row checks the log entry with the peer's address.
const refusal refusals[] = {
    {"wrong password", "DL1ABC", "secret1", "Wrong password.", "DL1ABC via TELNET    login refused, wrong password (127.0.0.1)"},
    {"longer password", "DL1ABC", "Secret12", "Wrong password.", "wrong password"},
    {"empty password", "DL1ABC", "", "Wrong password.", "wrong password"},
    {"no terminal password", "DL2XYZ", "anything", "No terminal password is set for this call", "DL2XYZ via TELNET    login refused, no terminal password"},
    {"not a call sign", "hello world!", nullptr, "Invalid call sign.", nullptr},
};

TEST_F(L2Tcp, TelnetRefusals) {
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.what);
        const int c = client(telnet_);
        until(c, "Call: ");
        put(c, std::string(r.call) + "\r\n");
        if (r.password) {
            until(c, "Password: ");
            put(c, std::string(r.password) + "\r\n");
        }
        bool eof = false;
        const std::string got = until(c, "", &eof);
        EXPECT_NE(got.find(r.line), std::string::npos) << got;
        EXPECT_TRUE(eof) << "closed after the refusal";
        EXPECT_EQ(incoming("DB0XYZ"), 0);
        const std::string log = test::file("trace/pwlog.vmr");
        if (r.logged) {
            EXPECT_NE(log.find(r.logged), std::string::npos) << log;
        }
        // An empty password is left out, since searching for an empty text succeeds in any log.
        if (r.password && r.password[0]) {
            EXPECT_EQ(log.find(r.password), std::string::npos) << "never the typed secret";
        }
    }
}

// Prefixes are tried both ways round, because a comparison that stops at the end of the shorter
// text would let them pass.
TEST(L2Password, EqualOnlyWhenEqual) {
    EXPECT_TRUE(pw_equal("Secret1", "Secret1"));
    EXPECT_FALSE(pw_equal("Secret1", "secret1"));
    EXPECT_FALSE(pw_equal("Secret1", "Secret"));
    EXPECT_FALSE(pw_equal("Secret", "Secret1"));
    EXPECT_FALSE(pw_equal("", "x"));
}

TEST_F(L2Tcp, CallerTheBoxDoesNotTakeIsToldBusy) {
    const int c = client(linkport_);
    put(c, "DL1ABC\r");
    // Lets the box take the connection and read the login line first, so that the waiting time has
    // begun before the clock is moved.
    for (int i = 0; i < 20; ++i) poll();
    // Moves the program's clock, so no real time passes. Half of BUSY_MS must change nothing; with
    // the full BUSY_MS added later the wait is one and a half times the limit.
    platform::advance_ms(BUSY_MS / 2);
    poll();
    // Ten rounds are enough, as nothing is expected and the full 400 would only slow the test
    // down.
    EXPECT_EQ(until(c, "busy", nullptr, 10).find("busy"), std::string::npos) << "still waiting";
    platform::advance_ms(BUSY_MS);
    bool eof = false;
    const std::string got = until(c, "", &eof);
    EXPECT_NE(got.find("*** busy"), std::string::npos) << got;
    EXPECT_TRUE(eof);
    EXPECT_EQ(incoming("DB0XYZ"), 0) << "never handed to the box after it was turned away";
}

// Being handed out does not stop the waiting time, only the accept does. A late accept must not
// bring the link back to life.
TEST_F(L2Tcp, OfferedButNeverAcceptedIsToldBusyToo) {
    const int c = client(linkport_);
    put(c, "DL1ABC\r");
    const int h = incoming_link();
    ASSERT_NE(h, 0);
    platform::advance_ms(BUSY_MS + 1);
    bool eof = false;
    EXPECT_NE(until(c, "", &eof).find("*** busy"), std::string::npos);
    EXPECT_EQ(link_state(h), 0);
    control(LC_ACCEPT, h);      // too late: the box finds it gone
    EXPECT_EQ(link_state(h), 0);
}

TEST_F(L2Tcp, BoxRefusalClosesTheConnection) {
    const int c = client(linkport_);
    put(c, "DL1ABC\r");
    const int h = incoming_link();
    control(LC_REFUSE, h);
    bool eof = false;
    until(c, "", &eof);
    EXPECT_TRUE(eof);
}

TEST_F(L2Tcp, BoxDisconnectSendsTheLastWordsFirst) {
    const int c = client(linkport_);
    put(c, "DL1ABC\r");
    const int h = incoming_link();
    control(LC_ACCEPT, h);
    for (unsigned char ch : std::string("73!\r")) queue_byte(h, ch);
    control(LC_DISCONNECT, h);
    // Unlike the loop port, which goes to 0 at once, a TCP link stays in state 4 until later polls
    // have sent the queued bytes and closed it.
    EXPECT_EQ(link_state(h), 4);
    bool eof = false;
    EXPECT_EQ(until(c, "", &eof), "73!\r");
    EXPECT_TRUE(eof);
    EXPECT_EQ(gone_after_polls(h), 0);
}

// One millisecond past LOGIN_MS, with the call prompt still unanswered.
TEST_F(L2Tcp, LoginTimeout) {
    const int c = client(telnet_);
    until(c, "Call: ");
    platform::advance_ms(LOGIN_MS + 1);
    bool eof = false;
    EXPECT_NE(until(c, "", &eof).find("Login timeout."), std::string::npos);
    EXPECT_TRUE(eof);
}

// The route is entered for DB0ABC and also serves DB0ABC-5. The test plays the far end: it accepts
// the socket, reads the box's call as a login line, then sends data back.
TEST_F(L2Tcp, OutgoingRoute) {
    addrblock a;
    make_address(a, "DB0XYZ-1", "DB0ABC-5");
    const int h = new_connection(a);
    control(LC_CONNECT, h);
    EXPECT_EQ(link_state(h), 2);
    const int peer = ::accept(route_fd_, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ::fcntl(peer, F_SETFL, O_NONBLOCK);
    clients_.push_back(peer);
    EXPECT_EQ(until(peer, "\r"), "DB0XYZ-1\r") << "the box's call is the login text";
    EXPECT_EQ(link_state(h), 5);
    put(peer, "[BBS-1.0-F$]\r");
    EXPECT_EQ(box_reads(h, 13), "[BBS-1.0-F$]\r");
    ::close(peer);
    // Takes out the peer just closed, which was the last one added.
    clients_.pop_back();
    EXPECT_EQ(gone_after_polls(h), 0);
}

// The refused connect may show at once or in a later poll, so the test only requires that the link
// ends up in state 0.
TEST_F(L2Tcp, OutgoingRouteNobodyListening) {
    addrblock a;
    make_address(a, "DB0XYZ", "DB0OFF");
    const int h = new_connection(a);
    control(LC_CONNECT, h);
    EXPECT_EQ(gone_after_polls(h), 0);
}

TEST_F(L2Tcp, MonitorShowsTcpLinks) {
    monitor_on(0xFFFF);
    const int c = client(linkport_);
    put(c, "DL1ABC\r");
    const int h = incoming_link();
    control(LC_ACCEPT, h);
    put(c, "dir\r");
    box_reads(h, 4);
    int types[8] = {}, n = 0;
    while (const frameblock* f = monitor_next()) {
        EXPECT_EQ(f->port, 2);
        // Counting goes on past the eighth frame without storing it, so surplus frames fail the
        // count below instead of overrunning the array.
        if (n < 8) types[n] = f->type;
        ++n;
        monitor_done();
    }
    ASSERT_EQ(n, 3);
    EXPECT_EQ(types[0], FT_SABM);
    EXPECT_EQ(types[1], FT_UA);
    EXPECT_EQ(types[2], FT_I);
}

TEST_F(L2Tcp, IdleTaskSleepsUntilACallerComes) {
    // Static because the lambda given to run captures nothing and can reach only variables that
    // are not on the test's stack.
    static int caller_port;
    static int result;
    static std::uint64_t slept;
    caller_port = linkport_;
    result = 0;
    poll();      // the listeners are in the wait set
    run([](char*) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(std::uint16_t(caller_port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        const std::uint64_t t0 = platform::mono_ms();
        result = wait_any(60000);
        slept = platform::mono_ms() - t0;
        ::close(fd);
    });
    EXPECT_NE(result & POLLIN, 0);
    EXPECT_LT(slept, 60000u) << "woken by the caller, not by the time-out";
}

} // namespace
} // namespace vm::l2
