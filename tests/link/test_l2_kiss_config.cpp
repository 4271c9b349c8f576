// The kiss lines and AX.25 routes of "l2ports.vmr": the TNC's address or
// device, the station call, every option with its range, and the reason
// given for a line that is refused.
#include "link/l2_addr.h"
#include "link/l2_config.h"

#include "kernel/kernel_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vm::l2 {
namespace {

// Covers the kiss and ax25 route lines, first through parse_port_line and then through load_ports.
// Good lines show how options land in port_cfg and which values stand for options not given; the
// table of bad lines then ties each refusal to its reason. The last test mixes kiss lines with
// other ports in a real file, to show that a refused one takes no slot.
TEST(L2KissConfig, TcpAndSerialLinesWithTheirOptions) {
    port_cfg p;
    char err[80] = "";
    ASSERT_EQ(parse_port_line("kiss 127.0.0.1:8001 db0box-1 port=3 kissport=2 txdelay=30 persist=63 "
                              "slottime=10 txtail=2 duplex=1 paclen=200 maxframe=3 retries=5 "
                              "frack=4s resptime=800 check=120s",
                              p, err, sizeof err),
              1)
        << err;
    EXPECT_EQ(p.kind, PK_KISS);
    EXPECT_FALSE(p.kiss.serial);
    EXPECT_STREQ(p.host, "127.0.0.1");
    EXPECT_EQ(p.tcpport, 8001);
    char call[12];
    addr_text(p.call, call);
    EXPECT_STREQ(call, "DB0BOX-1");
    const kiss_cfg& k = p.kiss;
    EXPECT_EQ(k.number, 3);
    EXPECT_EQ(k.kissport, 2);
    EXPECT_EQ(k.txdelay, 30);
    EXPECT_EQ(k.persist, 63);
    EXPECT_EQ(k.slottime, 10);
    EXPECT_EQ(k.txtail, 2);
    EXPECT_EQ(k.duplex, 1);
    EXPECT_EQ(k.paclen, 200);
    EXPECT_EQ(k.maxframe, 3);
    EXPECT_EQ(k.retries, 5);
    // Times are kept in milliseconds: "4s" becomes 4000, while a number without a suffix, such as
    // resptime=800, is taken as it is.
    EXPECT_EQ(k.frack, 4000);
    EXPECT_EQ(k.resptime, 800);
    EXPECT_EQ(k.check, 120000);
    EXPECT_FALSE(k.v22);

    // A fresh port_cfg, so that the values checked for missing options cannot be left over from
    // the first line.
    port_cfg s;
    ASSERT_EQ(parse_port_line("KISS serial /dev/ttyUSB0 9600 DB0BOX v22 maxframe=32", s, err, sizeof err), 1)
        << err;
    EXPECT_TRUE(s.kiss.serial);
    EXPECT_STREQ(s.kiss.device, "/dev/ttyUSB0");
    EXPECT_EQ(s.kiss.speed, 9600u);
    // The bare word v22 switches it on, and that is what lets maxframe=32 pass; without it the
    // limit is 7.
    EXPECT_TRUE(s.kiss.v22);
    EXPECT_EQ(s.kiss.maxframe, 32);
    // Parameters not given are not sent to the TNC.
    EXPECT_EQ(s.kiss.txdelay, -1);
    // 0 is a valid setting for duplex, so "not given" needs a value outside the range.
    EXPECT_EQ(s.kiss.duplex, -1);
    // port= starts at 1, so 0 can only mean that the line named no number.
    EXPECT_EQ(s.kiss.number, 0);

    port_cfg r;
    ASSERT_EQ(parse_port_line("route db0fwd ax25 3", r, err, sizeof err), 1) << err;
    EXPECT_EQ(r.kind, PK_AXROUTE);
    EXPECT_EQ(r.axport, 3);
    addr_text(r.call, call);
    EXPECT_STREQ(call, "DB0FWD");
}

struct bad_line {
    const char* line;
    const char* why;       // part of the reason
};

// Ranges are tried just outside their ends, such as port=0 and port=16 for 1..15. Times are
// checked after conversion: frack=601s is 601000, above 600000, and check=10 is 10 ms, below 1000.
// maxframe has two limits: 8 lies within 1..127 but needs v22, while 128 is refused even with it.
const bad_line bad_lines[] = {
    {"kiss", "expected: kiss ADDR:PORT CALL"},
    {"kiss 127.0.0.1:8001", "expected: kiss ADDR:PORT CALL"},
    {"kiss localhost:8001 DB0BOX", "bad TNC address"},
    {"kiss 127.0.0.1:0 DB0BOX", "bad TNC address"},
    {"kiss 127.0.0.1:8001 DB0-BOX", "bad station call"},
    {"kiss 127.0.0.1:8001 DB0BOX-16", "bad station call"},
    {"kiss 127.0.0.1:8001 DB0BOX speed=9600", "unknown option speed"},
    {"kiss 127.0.0.1:8001 DB0BOX port=0", "port needs a number 1..15"},
    {"kiss 127.0.0.1:8001 DB0BOX port=16", "port needs a number 1..15"},
    {"kiss 127.0.0.1:8001 DB0BOX kissport=16", "kissport needs a number 0..15"},
    {"kiss 127.0.0.1:8001 DB0BOX txdelay=256", "txdelay needs a number 0..255"},
    {"kiss 127.0.0.1:8001 DB0BOX txdelay", "txdelay needs a number"},
    {"kiss 127.0.0.1:8001 DB0BOX persist=-1", "persist needs a number"},
    {"kiss 127.0.0.1:8001 DB0BOX duplex=2", "duplex needs a number 0..1"},
    {"kiss 127.0.0.1:8001 DB0BOX paclen=0", "paclen needs a number 1..2048"},
    {"kiss 127.0.0.1:8001 DB0BOX paclen=12x", "paclen needs a number"},
    {"kiss 127.0.0.1:8001 DB0BOX maxframe=8", "maxframe above 7 needs v22"},
    {"kiss 127.0.0.1:8001 DB0BOX maxframe=128 v22", "maxframe needs a number 1..127"},
    {"kiss 127.0.0.1:8001 DB0BOX retries=0", "retries needs a number 1..255"},
    {"kiss 127.0.0.1:8001 DB0BOX frack=50", "frack needs a number 100..600000"},
    {"kiss 127.0.0.1:8001 DB0BOX frack=601s", "frack needs a number"},
    {"kiss 127.0.0.1:8001 DB0BOX check=10", "check needs a number 1000.."},
    {"kiss 127.0.0.1:8001 DB0BOX v22=yes", "v22 takes 0 or 1"},
    {"kiss serial /dev/ttyS0 9600", "expected: kiss serial DEVICE SPEED CALL"},
    {"kiss serial ttyS0 9600 DB0BOX", "absolute path"},
    {"kiss serial /dev/ttyS0 9601 DB0BOX", "unsupported speed"},
    {"kiss serial /dev/ttyS0 fast DB0BOX", "unsupported speed"},
    {"route DB0FWD ax25 0", "route CALL ax25 N"},
    {"route DB0FWD ax25 16", "route CALL ax25 N"},
    {"route DB0FWD ax25 two", "route CALL ax25 N"},
    {"route DB0FWD-99 ax25 2", "bad call sign"},
};

TEST(L2KissConfig, BadLinesSayWhy) {
    for (const auto& c : bad_lines) {
        SCOPED_TRACE(c.line);
        port_cfg p;
        // Many of these lines fail only at an option, after a good address: the 8001 already read
        // must not reach the caller's port.
        p.tcpport = 4711;
        // Starts as an empty string, so a refusal without a reason fails the search below instead
        // of reading stray bytes.
        char err[80] = "";
        ASSERT_EQ(parse_port_line(c.line, p, err, sizeof err), -1);
        // Only a part is compared, so a reason may go on after it: the text for check leaves the
        // upper limit open.
        EXPECT_NE(std::strstr(err, c.why), nullptr) << err;
        EXPECT_EQ(p.tcpport, 4711) << "a refused line leaves the port untouched";
    }
}

class L2KissConfigFile : public test::KernelTest {};

TEST_F(L2KissConfigFile, KissLinesTakeTheirPlaceAmongThePorts) {
    // The stream is a temporary: it is closed at the end of this statement, so the whole file is
    // on disk before load_ports reads it.
    std::ofstream(PORTFILE) << "tcp 127.0.0.1:7000 telnet\n"
                               "kiss 127.0.0.1:8001 DB0BOX txdelay=999\n"
                               "kiss serial /dev/ttyS0 19200 DB0BOX-2 port=9 frack=2500\n"
                               "route DB0FWD ax25 9\n";
    port_cfg p[MAXPORTS];
    ASSERT_EQ(load_ports(p, MAXPORTS), 3);
    EXPECT_EQ(p[1].kind, PK_KISS);
    EXPECT_EQ(p[1].kiss.number, 9);
    EXPECT_EQ(p[1].kiss.frack, 2500);
    EXPECT_EQ(p[2].kind, PK_AXROUTE);
    const std::string log = test::file("trace/syslog.vmr");
    EXPECT_NE(log.find("line 2 skipped: txdelay needs a number 0..255"), std::string::npos) << log;
}

} // namespace
} // namespace vm::l2
