// Kiss ports over TCP against test TNCs on loopback whose stations are our
// own link machines: a station's connection pending until the login daemon
// takes it, the session's bytes both ways on the reversed path, others'
// traffic only monitored, outgoing links on the port a prefix, a route line
// or the default chooses, UI frames, and a TNC that restarts.
#include "kiss_fixture.h"

#include "link/link.h"

#include <gtest/gtest.h>

namespace vm::test {
namespace {

kiss_tnc* g_tnc;
kiss_tnc* g_tnc2;
std::string g_line;

std::string kiss_line(int tcpport, const std::string& rest) {
    return "kiss 127.0.0.1:" + std::to_string(tcpport) + " " + rest + "\n";
}

std::string digis(const ax25::frame& f) {
    std::string s;
    for (int i = 0; i < f.ndigi; ++i) {
        char t[10];
        ax25::call_text(f.digi[i], t);
        s += std::string(i ? "," : "") + t;
    }
    return s;
}

int count(ax25::ftype t) {
    int n = 0;
    for (const auto& f : g_tnc->heard) n += f.type == t;
    return n;
}

class KissTcp : public KissTest {
protected:
    void SetUp() override {
        KissTest::SetUp();
        g_tnc = &tnc_;
        g_tnc2 = &tnc2_;
        tnc_.params.frack = 1000;
        tnc2_.params.frack = 1000;
        port_ = tnc_.listen_tcp();
        port2_ = tnc2_.listen_tcp();
        ASSERT_GT(port_, 0);
        ASSERT_GT(port2_, 0);
        tncs() = {&tnc_, &tnc2_};
        g_line.clear();
    }
    kiss_tnc tnc_, tnc2_;
    int port_ = 0, port2_ = 0;
};

// The stand-in session greets, reads one line and ends (the box then
// disconnects and waits for the link to end).
void greet_and_read() {
    const int ch = curtcb()->channel;
    write_text(ch, "Hello\r");
    g_line = read_line(ch, 60000);
    write_text(ch, "Bye\r");
}

TEST_F(KissTcp, AStationConnectsOverTwoDigipeatersAndTheSessionTalks) {
    ports("; a TCP port first: the kiss port is number 2\n"
          "tcp 127.0.0.1:0 telnet\n" +
          kiss_line(port_, "DB0XYZ-1 txdelay=25 persist=63 duplex=0 frack=1000"));
    session_body() = greet_and_read;
    static kiss_station* st;
    with_tncs([](char*) {
        ASSERT_TRUE(wait_until([] { return g_tnc->connected(); }, 5000));
        st = &g_tnc->station("DL1ABC-3", "DB0XYZ", {"DB0AA", "DB0BB"});
        ASSERT_EQ(st->dl->connect(), 0);
        ASSERT_TRUE(wait_until([] { return st->in.find("Hello\r") != std::string::npos; }, 30000)) << st->in;
        kiss_tnc::write(*st, "ping\r");
        ASSERT_TRUE(wait_until([] { return st->dl->link_state_code() == 1; }, 60000));
    });
    EXPECT_EQ(st->in, "Hello\rBye\r");
    EXPECT_STREQ(st->dl->reason(), "disconnected");
    EXPECT_EQ(g_line, "ping");
    ASSERT_EQ(sessions().size(), 1u);
    EXPECT_EQ(sessions()[0].call, "DL1ABC");
    EXPECT_EQ(sessions()[0].uplink, "DB0BB");          // the digipeater next to the box
    EXPECT_EQ(sessions()[0].downlink, "DB0AA");
    EXPECT_EQ(sessions()[0].calledcall, "DB0XYZ");
    // Every reply went back the reversed path.
    ASSERT_FALSE(tnc_.heard.empty());
    for (const auto& f : tnc_.heard) EXPECT_EQ(digis(f), "DB0BB,DB0AA");
    // The KISS parameters of the line went to the TNC at connect.
    EXPECT_NE(tnc_.raw.find("\xC0\x01\x19\xC0"), std::string::npos);
    EXPECT_NE(tnc_.raw.find("\xC0\x02\x3F\xC0"), std::string::npos);
    EXPECT_NE(tnc_.raw.find(std::string("\xC0\x05\x00\xC0", 4)), std::string::npos);
    EXPECT_EQ(tnc_.raw.find("\xC0\x03"), std::string::npos) << "slottime was not configured";
    // The monitor shows the real frames of port 2, both ways.
    EXPECT_TRUE(seen("\nR2 DL1ABC-3/DB0AA*/DB0BB*>DB0XYZ>SABM,P")) << monitored();
    EXPECT_TRUE(seen("\nT2 DB0XYZ/DB0BB/DB0AA>DL1ABC-3>UA,F")) << monitored();
    EXPECT_TRUE(seen("\nT2 DB0XYZ/DB0BB/DB0AA>DL1ABC-3>I00,C,F0\nHello")) << monitored();
    EXPECT_TRUE(seen("\nR2 DL1ABC-3/DB0AA*/DB0BB*>DB0XYZ>I10,C,F0\nping")) << monitored();
    EXPECT_TRUE(seen("\nT2 DB0XYZ/DB0BB/DB0AA>DL1ABC-3>DISC,P")) << monitored();
    EXPECT_TRUE(seen("\nR2 DL1ABC-3/DB0AA*/DB0BB*>DB0XYZ>UA,F")) << monitored();
}

// With no channel free (the daemon takes nobody) the caller's SABMs keep the
// request pending: no DM, no UA, until the daemon can take it. Frames for other
// calls, or still on their way through the path, are only monitored.
TEST_F(KissTcp, ARequestWaitsForTheDaemonAndOthersTrafficIsOnlyMonitored) {
    ports(kiss_line(port_, "DB0XYZ-1 frack=1000"));
    static kiss_station* st;
    with_tncs([](char*) {
        ASSERT_TRUE(wait_until([] { return g_tnc->connected(); }, 5000));
        mailbox_ready = false;                   // the daemon offers nothing to anyone
        auto frame = [](const char* to, const char* from, ax25::ftype t, std::vector<const char*> via) {
            ax25::frame f;
            f.dest = kcall(to);
            f.source = kcall(from);
            f.type = t;
            f.command = true;
            f.pf = true;
            f.ndigi = int(via.size());
            for (int i = 0; i < f.ndigi; ++i) f.digi[i] = kcall(via[std::size_t(i)]);
            return f;
        };
        g_tnc->send(frame("DB0OTH", "DL2XX", ax25::ftype::SABM, {}));
        g_tnc->send(frame("DB0XYZ-3", "DL2XX", ax25::ftype::SABM, {}));   // not a link call's SSID
        g_tnc->mark_repeated = false;
        g_tnc->send(frame("DB0XYZ", "DL2XX", ax25::ftype::SABM, {"DB0AA"}));  // not yet repeated
        g_tnc->mark_repeated = true;
        g_tnc->params.retries = 20;
        st = &g_tnc->station("DL1ABC", "DB0XYZ-7");
        ASSERT_EQ(st->dl->connect(), 0);
        wdelay(8000);
        EXPECT_EQ(st->dl->link_state_code(), 2);
        EXPECT_TRUE(g_tnc->heard.empty()) << "the box answered while the daemon could not take it";
        mailbox_ready = true;
        EXPECT_TRUE(wait_until([] { return st->dl->link_state_code() == 5; }, 10000));
        // A DISC to a link call without a link is answered with DM.
        g_tnc->send(frame("DB0XYZ", "DL3YY", ax25::ftype::DISC, {}));
        EXPECT_TRUE(wait_until([] { return count(ax25::ftype::DM) == 1; }, 2000));
    });
    EXPECT_EQ(count(ax25::ftype::UA), 1);
    ASSERT_EQ(sessions().size(), 1u);
    EXPECT_EQ(sessions()[0].calledcall, "DB0XYZ-7");
    EXPECT_TRUE(seen("\nR1 DL2XX>DB0OTH>SABM,P")) << monitored();
    EXPECT_TRUE(seen("\nR1 DL2XX>DB0XYZ-3>SABM,P")) << monitored();
    EXPECT_TRUE(seen("\nR1 DL2XX/DB0AA>DB0XYZ>SABM,P")) << monitored();
    EXPECT_TRUE(seen("\nT1 DB0XYZ>DL3YY>DM,F")) << monitored();
}

int g_results[3];
std::string g_replies[3];

// One outgoing link: connect, a line each way, disconnect with waiting.
int exchange(const char* dest, kiss_tnc* tnc, const char* text) {
    if (!makeconn("DB0XYZ", dest)) return 0;
    const int ch = curtcb()->channel;
    write_text(ch, text);
    if (!wait_until([&] { return tnc->answered() && tnc->answered()->in == text; }, 20000)) return -1;
    kiss_tnc::write(*tnc->answered(), "pong\r");
    const std::string reply = read_line(ch, 20000);
    tnc_disconnect(ch, 1);
    return reply == "pong" ? 1 : -2;
}

TEST_F(KissTcp, OutgoingLinksTakeThePortOfAPrefixARouteOrTheFirstOne) {
    ports(kiss_line(port_, "DB0XYZ-1 port=2 frack=1000") +
          kiss_line(port2_, "DB0XYZ-2 port=3 frack=1000") + "route DL9FWD ax25 3\n");
    tnc_.listen_call("DL1ABC-3");
    tnc2_.listen_call("DL9FWD-1");
    tnc2_.listen_call("DL1ABC-4");
    with_tncs([](char*) {
        ASSERT_TRUE(wait_until([] { return g_tnc->connected() && g_tnc2->connected(); }, 5000));
        g_results[0] = exchange("DL1ABC-3", g_tnc, "first port\r");
        g_results[1] = exchange("DL9FWD-1", g_tnc2, "routed\r");
        g_results[2] = exchange("3: DL1ABC-4 via DB0AA", g_tnc2, "prefixed\r");
        // Beacons: every AX.25 port from its station call, or the prefix's port only.
        tnc_sendui("MAIL", "Mail for: DL1ABC");
        tnc_sendui("3: BEACON DB0AA", "Velomar");
        wait_until([] { return g_tnc2->heard.size() >= 2 && g_tnc->heard.back().type == ax25::ftype::UI; }, 2000);
        wdelay(500);
    });
    EXPECT_EQ(g_results[0], 1);
    EXPECT_EQ(g_results[1], 1);
    EXPECT_EQ(g_results[2], 1);
    EXPECT_TRUE(seen("\nT2 DB0XYZ>DL1ABC-3>SABM,P")) << monitored();
    EXPECT_TRUE(seen("\nR2 DL1ABC-3>DB0XYZ>UA,F")) << monitored();
    EXPECT_TRUE(seen("\nT3 DB0XYZ>DL9FWD-1>SABM,P")) << monitored();
    EXPECT_TRUE(seen("\nT3 DB0XYZ/DB0AA>DL1ABC-4>SABM,P")) << monitored();
    EXPECT_TRUE(seen("\nR3 DL1ABC-4/DB0AA*>DB0XYZ>UA,F")) << monitored();
    EXPECT_TRUE(seen("\nT3 DB0XYZ/DB0AA>DL1ABC-4>DISC,P")) << monitored();
    EXPECT_TRUE(seen("\nT2 DB0XYZ-1>MAIL>UI,C,F0\nMail for: DL1ABC")) << monitored();
    EXPECT_TRUE(seen("\nT3 DB0XYZ-2>MAIL>UI,C,F0\nMail for: DL1ABC")) << monitored();
    EXPECT_TRUE(seen("\nT3 DB0XYZ-2/DB0AA>BEACON>UI,C,F0\nVelomar")) << monitored();
    EXPECT_FALSE(seen("\nT2 DB0XYZ-1/DB0AA>BEACON")) << monitored();
    // Port 2's TNC heard nothing of the others' links.
    for (const auto& f : tnc_.heard) {
        char to[10];
        ax25::call_text(f.dest, to);
        EXPECT_TRUE(std::string(to) == "DL1ABC-3" || std::string(to) == "MAIL") << to;
    }
}

// The TNC goes away and comes back: the port connects again after its pause,
// sends its parameters again, and takes new links.
TEST_F(KissTcp, APortReconnectsWhenTheTncRestarts) {
    ports(kiss_line(port_, "DB0XYZ-1 txdelay=40 frack=1000"));
    static kiss_station* st;
    with_tncs([](char*) {
        ASSERT_TRUE(wait_until([] { return g_tnc->connected(); }, 5000));
        g_tnc->restart();
        wdelay(200);
        EXPECT_FALSE(l2::kiss_port_up(1));
        EXPECT_TRUE(wait_until([] { return g_tnc->accepted == 2 && l2::kiss_port_up(1); }, 5000));
        st = &g_tnc->station("DL1ABC", "DB0XYZ");
        ASSERT_EQ(st->dl->connect(), 0);
        EXPECT_TRUE(wait_until([] { return st->dl->link_state_code() == 5; }, 10000));
    });
    EXPECT_EQ(tnc_.accepted, 2);
    ASSERT_EQ(sessions().size(), 1u);
    const std::string log = traced();
    const std::string where = "port 1 127.0.0.1:" + std::to_string(port_);
    EXPECT_NE(log.find(where + ": closed by the TNC, again in 1 s"), std::string::npos) << log;
    EXPECT_NE(log.find(where + ": TNC connected"), std::string::npos) << log;
    std::size_t params = 0;
    for (std::size_t at = 0; (at = tnc_.raw.find("\xC0\x01\x28\xC0", at)) != std::string::npos; ++at) ++params;
    EXPECT_GE(params, 2u);
}

// Others' links: after a SABME between two stations their I and S frames are
// read modulo 128, after a SABM modulo 8 again.
TEST_F(KissTcp, OthersLinksAreMonitoredInTheModuloTheyOpenedWith) {
    ports(kiss_line(port_, "DB0XYZ-1 frack=1000"));
    with_tncs([](char*) {
        ASSERT_TRUE(wait_until([] { return g_tnc->connected(); }, 5000));
        auto frame = [](ax25::ftype t, bool mod128, std::uint8_t nr, std::uint8_t ns) {
            ax25::frame f;
            f.dest = kcall("DB0OTH");
            f.source = kcall("DL2XX");
            f.type = t;
            f.command = true;
            f.mod128 = mod128;
            f.nr = nr;
            f.ns = ns;
            if (t == ax25::ftype::I) f.info = {'h', 'i'};
            return f;
        };
        g_tnc->send(frame(ax25::ftype::SABME, false, 0, 0));
        g_tnc->send(frame(ax25::ftype::I, true, 3, 5));
        g_tnc->send(frame(ax25::ftype::RR, true, 100, 0));
        g_tnc->send(frame(ax25::ftype::SABM, false, 0, 0));
        g_tnc->send(frame(ax25::ftype::I, false, 2, 1));
        wait_until([] {
            drain_monitor();
            return seen(">I21,C,F0");
        }, 2000);
    });
    EXPECT_TRUE(seen("\nR1 DL2XX>DB0OTH>I35,C,F0\nhi")) << monitored();
    EXPECT_TRUE(seen("\nR1 DL2XX>DB0OTH>RR100,C")) << monitored();
    EXPECT_TRUE(seen("\nR1 DL2XX>DB0OTH>I21,C,F0\nhi")) << monitored();
}

} // namespace
} // namespace vm::test
