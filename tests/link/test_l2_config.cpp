// Port lines of "l2ports.vmr": what is accepted, what is refused and why the
// box would be unsafe or confused otherwise.
#include "link/l2_addr.h"
#include "link/l2_config.h"

#include "kernel/kernel_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace vm::l2 {
namespace {

// Checks how "l2ports.vmr" becomes a list of ports, in two steps. The table below gives
// parse_port_line one line at a time and compares its result, the parsed fields and the untouched
// port after a refusal. The later tests put a whole file on disk and call load_ports, which fills
// an array in file order, leaves out refused lines and traces the reason, so they read the array
// and the trace together.
struct line_case {
    const char* line;
    int result;
    port_kind kind;
    bool telnet;
    const char* host;
    int tcpport;
    const char* call;      // route destination
};

// Result 1 is a port, 0 a line with nothing to configure and -1 a refusal; for 0 and -1 the
// columns after the result are only fillers. TCP port 0 passes on a listening line but is refused
// on a route, which needs a real port to connect to.
const line_case line_cases[] = {
    {"tcp 127.0.0.1:6300 telnet", 1, PK_TELNET, true, "127.0.0.1", 6300, nullptr},
    {"TCP 127.0.0.1:6301 LINK", 1, PK_LINK, false, "127.0.0.1", 6301, nullptr},
    {"tcp 0.0.0.0:23 telnet ; every interface", 1, PK_TELNET, true, "0.0.0.0", 23, nullptr},
    {"tcp 127.0.0.1:0 link", 1, PK_LINK, false, "127.0.0.1", 0, nullptr},
    {"tcp 127.1.2.3:6301 link", 1, PK_LINK, false, "127.1.2.3", 6301, nullptr},
    {"tcp [::1]:6301 link", 1, PK_LINK, false, "::1", 6301, nullptr},
    {"route db0abc tcp 127.0.0.1:6310", 1, PK_ROUTE, false, "127.0.0.1", 6310, "DB0ABC"},
    {"route DB0ABC-3 tcp 10.0.0.5:6310 telnet", 1, PK_ROUTE, true, "10.0.0.5", 6310, "DB0ABC-3"},
    {"route DB0ABC tcp 10.0.0.5:6310 link # comment", 1, PK_ROUTE, false, "10.0.0.5", 6310, "DB0ABC"},
    {"", 0, PK_NONE, false, nullptr, 0, nullptr},
    {"   ; only a comment", 0, PK_NONE, false, nullptr, 0, nullptr},
    {"# another comment", 0, PK_NONE, false, nullptr, 0, nullptr},
    // a link port trusts the call its peer names: never off the loopback address
    {"tcp 0.0.0.0:6301 link", -1, PK_NONE, false, nullptr, 0, nullptr},
    {"tcp 192.168.1.2:6301 link", -1, PK_NONE, false, nullptr, 0, nullptr},
    {"tcp [::]:6301 link", -1, PK_NONE, false, nullptr, 0, nullptr},
    {"tcp 127.0.0.1:6300", -1, PK_NONE, false, nullptr, 0, nullptr},
    {"tcp 127.0.0.1:6300 ssh", -1, PK_NONE, false, nullptr, 0, nullptr},
    {"tcp localhost:6300 telnet", -1, PK_NONE, false, nullptr, 0, nullptr},
    {"tcp 127.0.0.1:70000 telnet", -1, PK_NONE, false, nullptr, 0, nullptr},
    {"tcp 127.0.0.1:63x0 telnet", -1, PK_NONE, false, nullptr, 0, nullptr},
    {"tcp 127.0.0.1 telnet", -1, PK_NONE, false, nullptr, 0, nullptr},
    {"tcp 127.0.0.1:6300 telnet extra", -1, PK_NONE, false, nullptr, 0, nullptr},
    {"udp 127.0.0.1:6300 telnet", -1, PK_NONE, false, nullptr, 0, nullptr},
    {"route TOOLONGCALL tcp 127.0.0.1:6310", -1, PK_NONE, false, nullptr, 0, nullptr},
    {"route DB0ABC-16 tcp 127.0.0.1:6310", -1, PK_NONE, false, nullptr, 0, nullptr},
    {"route DB0ABC udp 127.0.0.1:6310", -1, PK_NONE, false, nullptr, 0, nullptr},
    {"route DB0ABC tcp 127.0.0.1:0", -1, PK_NONE, false, nullptr, 0, nullptr},
    {"route DB0ABC tcp 127.0.0.1:6310 fast", -1, PK_NONE, false, nullptr, 0, nullptr},
};

TEST(L2Config, PortLines) {
    for (const auto& c : line_cases) {
        SCOPED_TRACE(c.line);
        port_cfg p;
        // No line in the table uses this number, so a parser that stored its port before it found
        // the fault would be caught below.
        p.tcpport = 4711;
        char err[80] = "";
        ASSERT_EQ(parse_port_line(c.line, p, err, sizeof err), c.result);
        if (c.result < 0) {
            EXPECT_STRNE(err, "");
            EXPECT_EQ(p.tcpport, 4711) << "a refused line leaves the port untouched";
        }
        // A blank or comment line ends here: only its result is checked, not what the port holds.
        if (c.result != 1) continue;
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.telnet, c.telnet);
        // The host is kept without the brackets of the file: "[::1]:6301" gives "::1" and 6301.
        EXPECT_STREQ(p.host, c.host);
        EXPECT_EQ(p.tcpport, c.tcpport);
        if (c.call) {
            char text[12];
            // The call is compared as text, which also shows that case is folded: "db0abc" comes
            // back as "DB0ABC", and "DB0ABC-3" keeps its SSID.
            addr_text(p.call, text);
            EXPECT_STREQ(text, c.call);
        }
    }
}

TEST(L2Config, LinkPortOffLoopbackSaysWhy) {
    port_cfg p;
    char err[80];
    // err has no initial value here, so the assertion must stop the test before the text is read
    // if the line is not refused.
    ASSERT_EQ(parse_port_line("tcp 10.1.1.1:6301 link", p, err, sizeof err), -1);
    EXPECT_NE(std::strstr(err, "loopback"), nullptr) << err;
}

class L2ConfigFile : public test::KernelTest {};

TEST_F(L2ConfigFile, MissingFileIsCreatedWithTheDefaultPorts) {
    port_cfg p[MAXPORTS];
    // The result is the number of ports stored in p, not a status: without a file it is already 2,
    // from the defaults.
    ASSERT_EQ(load_ports(p, MAXPORTS), 2);
    EXPECT_EQ(p[0].kind, PK_TELNET);
    EXPECT_STREQ(p[0].host, "127.0.0.1");
    EXPECT_EQ(p[0].tcpport, 6300);
    EXPECT_EQ(p[1].kind, PK_LINK);
    EXPECT_EQ(p[1].tcpport, 6301);
    const std::string text = test::file(PORTFILE);
    EXPECT_NE(text.find("tcp 127.0.0.1:6300 telnet\n"), std::string::npos);
    EXPECT_NE(text.find("tcp 127.0.0.1:6301 link\n"), std::string::npos);
    // read again: the same two ports, the file is not rewritten
    ASSERT_EQ(load_ports(p, MAXPORTS), 2);
}

TEST_F(L2ConfigFile, BadLinesAreTracedAndSkipped) {
    FILE* f = std::fopen(PORTFILE, "w");
    std::fputs("; ports\r\n"
               "tcp 127.0.0.1:7000 telnet\r\n"
               "tcp 0.0.0.0:7001 link\r\n"
               "nonsense\n"
               "route DB0ABC tcp 127.0.0.1:7010\n",
               f);
    std::fclose(f);
    port_cfg p[MAXPORTS];
    ASSERT_EQ(load_ports(p, MAXPORTS), 2);
    EXPECT_EQ(p[0].kind, PK_TELNET);
    EXPECT_EQ(p[0].line, 2);
    EXPECT_EQ(p[1].kind, PK_ROUTE);
    EXPECT_EQ(p[1].line, 5);
    const std::string log = test::file("trace/syslog.vmr");
    EXPECT_NE(log.find("line 3 skipped: a link port listens on a loopback address only"), std::string::npos) << log;
    EXPECT_NE(log.find("line 4 skipped: unknown port kind"), std::string::npos) << log;
}

TEST_F(L2ConfigFile, MorePortsThanNumbersAreRefused) {
    FILE* f = std::fopen(PORTFILE, "w");
    // Every line is valid by itself, with its own call and TCP port, so only the count can cause a
    // refusal. With 15 ports, i runs from 0 to 16: DB0AA on 7000 up to DB0AQ on 7016.
    for (int i = 0; i < MAXPORTS + 2; ++i) std::fprintf(f, "route DB0A%c tcp 127.0.0.1:%d\n", 'A' + i, 7000 + i);
    std::fclose(f);
    port_cfg p[MAXPORTS];
    // The result stops at the size of the array; the two surplus lines must not be stored behind
    // its end.
    EXPECT_EQ(load_ports(p, MAXPORTS), MAXPORTS);
    EXPECT_NE(test::file("trace/syslog.vmr").find("more than 15 ports"), std::string::npos);
}

} // namespace
} // namespace vm::l2
