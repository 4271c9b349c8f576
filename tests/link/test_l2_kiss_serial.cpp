// A kiss port on a serial line, played by a pty pair: the box opens the
// slave side in raw mode, the test TNC sits on the master. A station connects,
// the session greets it, the station answers and disconnects; a device that
// cannot be opened is tried again.
#include "kiss_fixture.h"

#include "link/link.h"

#include <gtest/gtest.h>

namespace vm::test {
namespace {

kiss_tnc* g_tnc;
std::string g_line;

void greet_and_read() {
    const int ch = curtcb()->channel;
    // Bytes the serial line must carry as they are: KISS's own escapes included.
    write_text(ch, std::string("Hello \xC0\xDB\r"));
    g_line = read_line(ch, 60000);
}

class KissSerial : public KissTest {
protected:
    void SetUp() override {
        KissTest::SetUp();
        g_tnc = &tnc_;
        tnc_.params.frack = 2000;
        slave_ = tnc_.open_pty();
        ASSERT_FALSE(slave_.empty());
        tncs() = {&tnc_};
        g_line.clear();
    }
    kiss_tnc tnc_;
    std::string slave_;
};

TEST_F(KissSerial, AStationTalksToTheBoxOverAPty) {
    ports("kiss serial " + slave_ + " 9600 DB0XYZ-1 port=4 frack=2000 retries=15\n");
    session_body() = greet_and_read;
    static kiss_station* st;
    with_tncs([](char*) {
        EXPECT_TRUE(l2::kiss_port_up(4));
        st = &g_tnc->station("DL1ABC-3", "DB0XYZ");
        ASSERT_EQ(st->dl->connect(), 0);
        ASSERT_TRUE(wait_until([] { return st->in.find('\r') != std::string::npos; }, 60000)) << st->in;
        kiss_tnc::write(*st, "over the pty\r");
        ASSERT_TRUE(wait_until([] { return st->dl->link_state_code() == 1; }, 60000));
    });
    EXPECT_EQ(st->in, std::string("Hello \xC0\xDB\r"));
    EXPECT_EQ(g_line, "over the pty");
    ASSERT_EQ(sessions().size(), 1u);
    EXPECT_EQ(sessions()[0].call, "DL1ABC");
    EXPECT_TRUE(seen("\nR4 DL1ABC-3>DB0XYZ>SABM,P")) << monitored();
    EXPECT_TRUE(seen("\nT4 DB0XYZ>DL1ABC-3>UA,F")) << monitored();
}

TEST_F(KissSerial, AMissingDeviceIsTriedAgain) {
    ports("kiss serial /nonexistent/tty 9600 DB0XYZ-1\n");
    with_tncs([](char*) { wdelay(4000); });
    const std::string log = traced();
    EXPECT_NE(log.find("port 1 /nonexistent/tty: No such file or directory, again in 1 s"), std::string::npos)
        << log;
    EXPECT_NE(log.find("again in 2 s"), std::string::npos) << log;
}

} // namespace
} // namespace vm::test
