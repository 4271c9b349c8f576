// The box as a sysop runs it (`velomar /N` as a child process in a fresh home
// directory), reached over real TCP sockets on loopback: a link port for a
// local node that has already established the station's call, and a telnet
// port that asks for the call's terminal password.
#include "box_process.h"

#include "config/params.h"
#include "kernel/task.h"
#include "link/l2_tcp.h"
#include "link/l2api.h"
#include "platform/clock.h"
#include "users/userdb.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vm::test {
namespace {

namespace fs = std::filesystem;
using clk = steady;

constexpr int WAIT_MS = 5000;       // the bound of every wait for the box

// One TCP client of the box. until() looks for a text after what an earlier
// until() matched, so a prompt is never matched twice.
class client {
public:
    explicit client(int port) {
        // The box may still be starting.
        eventually([&] { return (fd_ = connect_loopback(port)) >= 0; }, WAIT_MS);
    }
    ~client() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool connected() const { return fd_ >= 0; }

    void put(const std::string& text) {
        ASSERT_EQ(::send(fd_, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
    }

    // True when `want` has come; what came before it is in since().
    bool until(const std::string& want) {
        const auto end = clk::now() + std::chrono::milliseconds(WAIT_MS);
        for (;;) {
            const std::size_t at = got_.find(want, mark_);
            if (at != std::string::npos) {
                last_ = got_.substr(mark_, at + want.size() - mark_);
                mark_ = at + want.size();
                return true;
            }
            if (closed_ || !read_some(ms_left(end))) return false;
        }
    }
    // True when the box has closed the connection (everything it sent is kept).
    bool until_closed() {
        const auto end = clk::now() + std::chrono::milliseconds(WAIT_MS);
        while (!closed_)
            if (!read_some(ms_left(end))) return false;
        return true;
    }
    // Like until(), but only looks at what has already come.
    bool until_now(const std::string& want) {
        while (!closed_ && read_some(1)) {
        }
        const std::size_t at = got_.find(want, mark_);
        if (at == std::string::npos) return false;
        mark_ = at + want.size();
        return true;
    }
    const std::string& since() const { return last_; }
    const std::string& all() const { return got_; }

private:
    bool read_some(int ms) {
        pollfd p{fd_, POLLIN, 0};
        if (ms <= 0 || ::poll(&p, 1, ms) <= 0) return false;
        char buf[4096];
        const ssize_t k = ::recv(fd_, buf, sizeof buf, 0);
        if (k <= 0) closed_ = true;
        else got_.append(buf, std::size_t(k));
        return true;
    }
    int fd_ = -1;
    bool closed_ = false;
    std::string got_, last_;
    std::size_t mark_ = 0;
};

class LinkE2E : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        home_ = fs::current_path();
        linkport_ = free_port();
        telnetport_ = free_port();
        ASSERT_TRUE(linkport_ && telnetport_ && linkport_ != telnetport_);
        // A fresh box starts disabled; this one is open for users.
        std::ofstream("init.vmr") << "boxaddress DB0TST.#TEST.DEU.EU\nsysopcall DL0SYS\ndisable 0\n";
        std::ofstream("l2ports.vmr") << "; test ports\ntcp 127.0.0.1:" << linkport_ << " link\n"
                                     << "tcp 127.0.0.1:" << telnetport_ << " telnet\n";
    }
    void TearDown() override {
        par = params_t{};
        KernelTest::TearDown();
    }

    // The user record of call with a terminal password, written through the
    // user database as the box would before it runs.
    static void ttyuser(const char* call, const char* pw) {
        static const char *c, *p;
        c = call;
        p = pw;
        par = params_t{};
        run([](char*) {
            user_t u{};
            ASSERT_EQ(userinit(), 1);
            ASSERT_EQ(loaduser(c, &u, 1), 1);
            std::snprintf(u.ttypw, sizeof u.ttypw, "%s", p);
            saveuser(&u);
        }, TF_SESSION);
        clearusercache();
    }

    void start() { ASSERT_TRUE(box_.start(home_)); }
    int stop() { return box_.stop(); }
    std::string boxout() const { return box_.out(); }

    box_process box_;
    fs::path home_;
    int linkport_ = 0, telnetport_ = 0;
};

std::string this_year() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return std::to_string(1900 + tm.tm_year);
}

TEST_F(LinkE2E, LinkPortSessionRunsCommandsAndQuitsIntoTheLogbook) {
    start();
    {
        client c(linkport_);
        ASSERT_TRUE(c.connected()) << boxout();
        c.put("DL1ABC\r");
        ASSERT_TRUE(c.until("(DL1ABC)-->")) << c.all();
        EXPECT_NE(c.since().find("Velomar"), std::string::npos) << c.since();
        // A link port is a radio link: lines end with CR alone.
        EXPECT_EQ(c.all().find('\n'), std::string::npos);

        c.put("TIME\r");
        ASSERT_TRUE(c.until("(DL1ABC)-->")) << c.all();
        EXPECT_NE(c.since().find(this_year()), std::string::npos) << c.since();
        c.put("WHOAMI\r");
        ASSERT_TRUE(c.until("(DL1ABC)-->")) << c.all();
        EXPECT_NE(c.since().find("DL1ABC"), std::string::npos) << c.since();
        c.put("USERS\r");
        ASSERT_TRUE(c.until("(DL1ABC)-->")) << c.all();
        EXPECT_NE(c.since().find("DL1ABC"), std::string::npos) << c.since();
        // A station that ends its lines CR LF gets its answer without sending
        // another line first (the LF is no reason to hold the output back).
        c.put("WHOAMI\r\n");
        EXPECT_TRUE(c.until("You are (DL1ABC)")) << c.all();
        // ... and its prompt: the LF is no typed-ahead input either.
        EXPECT_TRUE(c.until("(DL1ABC)-->")) << c.all();
        c.put("QUIT\r");
        EXPECT_TRUE(c.until_closed());
    }
    EXPECT_TRUE(eventually([&] { return !logline(home_, "DL1ABC").empty(); })) << logbook(home_);
    EXPECT_NE(logline(home_, "DL1ABC").find(" Q "), std::string::npos) << logbook(home_);   // ended by QUIT
    const int status = stop();
    ASSERT_TRUE(WIFEXITED(status)) << status << boxout();
    EXPECT_EQ(WEXITSTATUS(status), 0) << boxout();
}

// A telnet port proves nothing about a call sign: only the terminal password
// lets a call in, and every refusal is in the password log.
TEST_F(LinkE2E, TelnetPortNeedsTheTerminalPassword) {
    ttyuser("DL2TTY", "geheim");
    start();
    struct refusal {
        const char* call;
        const char* password;
        const char* answer;
        const char* logged;
    };
    const refusal refusals[] = {
        {"DL2TTY", "wrong", "Wrong password.\r\n", "wrong password"},
        {"DL3NOP", "geheim", "No terminal password is set for this call", "no terminal password"},
    };
    for (const refusal& r : refusals) {
        SCOPED_TRACE(r.call);
        client c(telnetport_);
        ASSERT_TRUE(c.connected()) << boxout();
        ASSERT_TRUE(c.until("Call: ")) << c.all();
        c.put(std::string(r.call) + "\r\n");
        ASSERT_TRUE(c.until("Password: ")) << c.all();
        c.put(std::string(r.password) + "\r\n");
        EXPECT_TRUE(c.until(r.answer)) << c.all();
        EXPECT_TRUE(c.until_closed());
        EXPECT_EQ(c.all().find("-->"), std::string::npos) << c.all();
        EXPECT_TRUE(eventually([&] {
            const std::string pw = file((home_ / "trace/pwlog.vmr").string());
            return pw.find(r.call) != std::string::npos && pw.find(r.logged) != std::string::npos;
        })) << file((home_ / "trace/pwlog.vmr").string());
    }
    EXPECT_EQ(file((home_ / "trace/pwlog.vmr").string()).find("geheim"), std::string::npos);
    {
        client c(telnetport_);
        ASSERT_TRUE(c.connected()) << boxout();
        ASSERT_TRUE(c.until("Call: "));
        c.put("dl2tty\r\n");        // a raw client; LF after CR belongs to the line
        ASSERT_TRUE(c.until("Password: "));
        c.put("geheim\r\n");
        ASSERT_TRUE(c.until("(DL2TTY)-->")) << c.all();
        // A text connection: lines end CR LF.
        EXPECT_NE(c.since().find("\r\n"), std::string::npos);
        c.put("USERS\r\n");
        ASSERT_TRUE(c.until("(DL2TTY)-->")) << c.all();
        EXPECT_NE(c.since().find("TELNET"), std::string::npos) << c.since();
        c.put("QUIT\r\n");
        EXPECT_TRUE(c.until_closed());
    }
    EXPECT_TRUE(eventually([&] { return logline(home_, "DL2TTY").find("TELNET") != std::string::npos; }))
        << logbook(home_);
    const int status = stop();
    ASSERT_TRUE(WIFEXITED(status)) << status << boxout();
    EXPECT_EQ(WEXITSTATUS(status), 0) << boxout();
}

// Found with 70 logins at once: a login line read in the same poll whose
// clock tick has passed already started its link "in the future" of the
// poll's time, and the busy timer's unsigned subtraction turned the caller
// away at once. A password check that takes a tick shows it every time.
class L2SlowLogin : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        par = params_t{};
        std::strcpy(par.mycall[0], "DB0XYZ");
        std::ofstream(l2::PORTFILE) << "tcp 127.0.0.1:0 telnet\n";
        l2::set_pwlookup([](const char*, char* out) {
            platform::advance_ms(1);      // the user database took its time
            std::strcpy(out, "geheim");
            return 1;
        });
        ASSERT_EQ(l2::init(), 2);
    }
    void TearDown() override {
        l2::shutdown();
        l2::set_pwlookup(nullptr);
        par = params_t{};
        KernelTest::TearDown();
    }
    // Runs the service until the box has a new link (its handle), at most a few seconds.
    static int pump_until_incoming() {
        for (int i = 0; i < 500; ++i) {
            pollfd p{l2::tcp_waitfd(), POLLIN, 0};
            ::poll(&p, 1, 10);
            l2::poll();
            if (const int h = l2::incoming("DB0XYZ")) return h;
        }
        return 0;
    }
    static bool pump_until(client& c, const std::string& want) {
        for (int i = 0; i < 100; ++i) {
            l2::poll();
            pollfd p{l2::tcp_waitfd(), POLLIN, 0};
            ::poll(&p, 1, 10);
            if (c.until_now(want)) return true;
        }
        return false;
    }
};

TEST_F(L2SlowLogin, ALinkMadeLateInThePollStillWaitsForTheBox) {
    client c(l2::listen_port(1));
    ASSERT_TRUE(c.connected());
    ASSERT_TRUE(pump_until(c, "Call: "));
    c.put("DL1ABC\r\n");
    ASSERT_TRUE(pump_until(c, "Password: "));
    c.put("geheim\r\n");
    const int h = pump_until_incoming();
    EXPECT_NE(h, 0) << c.all();
    EXPECT_EQ(l2::link_state(h), 3);
    EXPECT_EQ(c.all().find("busy"), std::string::npos) << c.all();
}

// The box call comes from the box address; a box without one has no call a
// link could reach, and says so rather than keep the caller waiting.
TEST_F(L2SlowLogin, WithoutALinkCallTheCallerIsTurnedAwayAtOnce) {
    par.mycall[0][0] = 0;
    client c(l2::listen_port(1));
    ASSERT_TRUE(c.connected());
    ASSERT_TRUE(pump_until(c, "Call: "));
    c.put("DL1ABC\r\n");
    ASSERT_TRUE(pump_until(c, "Password: "));
    c.put("geheim\r\n");
    EXPECT_TRUE(pump_until(c, "*** busy")) << c.all();
    EXPECT_EQ(l2::incoming(""), 0);
    EXPECT_NE(file("trace/syslog.vmr").find("no MYCALL: DL1ABC turned away"), std::string::npos)
        << file("trace/syslog.vmr");
}

} // namespace
} // namespace vm::test
