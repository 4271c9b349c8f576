// A terminal login over a real TCP socket reaches the box as a link like any
// other; its session gets the uplink "TELNET" and the remote address, and a
// link whose socket closes ends its task.
#include "link/box_process.h"
#include "link/test_link_fixture.h"

#include "link/l2_tcp.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vm::test {
namespace {

int g_fd = -1;

int password_of(const char* call, char* out) {
    if (std::strcmp(call, "DL1ABC")) return 0;
    std::strcpy(out, "secret");
    return 1;
}

int client(int port) {
    const int fd = vm::test::connect_loopback(port);
    if (fd >= 0) ::fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

// Reads the socket while the box runs until `want` has come.
bool until(const char* want) {
    static std::string got;
    static const char* wanted;
    got.clear();
    wanted = want;
    return wait_until([] {
        char buf[512];
        const ssize_t k = ::recv(g_fd, buf, sizeof buf, 0);
        if (k > 0) got.append(buf, std::size_t(k));
        return got.find(wanted) != std::string::npos;
    }, 5000);
}

void put(const char* text) { ASSERT_EQ(::send(g_fd, text, std::strlen(text), 0), ssize_t(std::strlen(text))); }

class LinkTelnet : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        std::ofstream("l2ports.vmr") << "tcp 127.0.0.1:0 telnet\n";
        l2::set_pwlookup(password_of);
    }
    void TearDown() override {
        if (g_fd >= 0) ::close(g_fd);
        g_fd = -1;
        l2::set_pwlookup(nullptr);
        LinkTest::TearDown();
    }
};

TEST_F(LinkTelnet, TheSessionComesFromTelnetWithItsPeer) {
    static int tid;
    with_logind([](char*) {
        g_fd = client(l2::listen_port(1));
        ASSERT_GE(g_fd, 0);
        ASSERT_TRUE(until("Call: "));
        put("dl1abc\r\n");
        ASSERT_TRUE(until("Password: "));
        put("secret\r\n");
        ASSERT_TRUE(wait_until([] { return sessions().size() == 1; }, 5000));
        tid = sessions()[0].tid;
        ::close(g_fd);
        g_fd = -1;
        EXPECT_TRUE(wait_until([] { return tcbof(tid) == nullptr; }, 2000)) << "the closed socket ended the task";
    });
    ASSERT_EQ(sessions().size(), 1u);
    EXPECT_EQ(sessions()[0].call, "DL1ABC");
    EXPECT_EQ(sessions()[0].uplink, "TELNET");
    EXPECT_EQ(sessions()[0].calledcall, "DB0XYZ");
    EXPECT_EQ(sessions()[0].peerhost.rfind("127.0.0.1", 0), 0u) << sessions()[0].peerhost;
}

// The kernel's kill path tells the link to end; the socket still gets what was
// queued before it closes, and the channel is freed once it has.
TEST_F(LinkTelnet, AKilledSessionClosesItsSocketAndFreesTheChannel) {
    static int ch;
    session_body() = [] {
        putf("bye soon\n");
        flushout();
        while (!box.shutdown_req) wdelay(100);
    };
    with_logind([](char*) {
        g_fd = client(l2::listen_port(1));
        ASSERT_TRUE(until("Call: "));
        put("DL1ABC\r\n");
        ASSERT_TRUE(until("Password: "));
        put("secret\r\n");
        ASSERT_TRUE(wait_until([] { return sessions().size() == 1; }, 5000));
        ch = sessions()[0].channel;
        killtask(sessions()[0].tid, 1);
        EXPECT_TRUE(until("bye soon\r\n"));
        EXPECT_TRUE(wait_until([] {
            char c;
            return ::recv(g_fd, &c, 1, 0) == 0;
        }, 5000)) << "closed by the box";
        EXPECT_TRUE(wait_until([] { return chans[ch].state == CH_FREE; }, 2000));
        EXPECT_EQ(chans[ch].handle, 0);
    });
}

} // namespace
} // namespace vm::test
