// The box on the air: its kiss port on a direwolf soundcard modem, a scripted
// station on a second direwolf's AGW interface, the two joined by a real-time
// audio path (direwolf_rig.h) at 9600 baud. Everything between the box and
// the station is real AX.25 made and taken apart by another implementation.
//
// Skipped where direwolf is not installed, unless VELOMAR_REQUIRE_DIREWOLF is
// set (the test command sets it after installing direwolf).
#include "agw_client.h"
#include "box_process.h"
#include "direwolf_rig.h"
#include "kiss_fixture.h"

#include <cstdlib>
#include <memory>
#include <thread>

namespace vm::test {
namespace {

namespace fs = std::filesystem;

// Without a MYCALL line the box takes logins on its call with SSID 8.
const char* const LOGINCALL = "DB0TST-8";
constexpr int LINK_MS = 20000;      // bound of each wait for something on the air

// Port options for a channel with no access delays worth waiting for.
const char* const KISS_OPTIONS = "port=1 txdelay=10 persist=255 slottime=1 txtail=2 duplex=1";

std::string kiss_ports(int port, const char* call, const char* extra = "") {
    return "kiss 127.0.0.1:" + std::to_string(port) + " " + call + " " + KISS_OPTIONS + " " + extra + "\n";
}

// Lines of printable text, numbered, about n bytes in all, with a last line
// of its own.
std::string text_block(std::size_t n, char tag) {
    std::string s;
    for (int i = 0; s.size() < n; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "%c%04d the quick brown fox jumps over the lazy dog 0123456789\r", tag, i);
        s += line;
    }
    return s + "end of " + tag + "\r";
}

// Starts the rig before each test; skips (or fails, where it must run) without direwolf.
template <class Base> class OnTheAir : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        if (direwolf_rig::program().empty()) {
            if (std::getenv("VELOMAR_REQUIRE_DIREWOLF")) FAIL() << "direwolf is not installed";
            GTEST_SKIP() << "direwolf is not installed";
        }
        fs::create_directories("radio");
        rig_ = std::make_unique<direwolf_rig>(fs::absolute("radio"));
        const std::string failed = rig_->start();
        ASSERT_EQ(failed, "");
    }
    void TearDown() override {
        rig_.reset();
        Base::TearDown();
    }
    std::unique_ptr<direwolf_rig> rig_;
};

using DirewolfBox = OnTheAir<KernelTest>;

// The station connects to the box's call, logs in, sends itself a personal
// message, lists and reads it, and quits into the logbook.
TEST_F(DirewolfBox, AStationLogsInSendsListsReadsAndQuits) {
    const fs::path home = fs::current_path();
    std::ofstream("init.vmr") << "boxaddress DB0TST.#TEST.DEU.EU\nsysopcall DL0SYS\ndisable 0\n";
    std::ofstream("l2ports.vmr") << kiss_ports(rig_->kiss_port(), "DB0TST");
    box_process box;
    ASSERT_TRUE(box.start(home));

    agw_client st;
    ASSERT_TRUE(st.open(rig_->agw_port()));
    ASSERT_TRUE(st.register_call("DL1ABC"));
    ASSERT_TRUE(st.connect("DL1ABC", LOGINCALL, LINK_MS)) << box.out() << file("trace/syslog.vmr") << rig_->logs();
    ASSERT_TRUE(st.until("(DL1ABC)-->", LINK_MS)) << st.text() << rig_->logs();
    EXPECT_NE(st.since().find("Velomar"), std::string::npos) << st.since();

    const std::string body = text_block(2000, 'M');
    const auto ask = [&](const std::string& line, const std::string& answer) {
        st.send("DL1ABC", LOGINCALL, line);
        return st.until(answer, LINK_MS);
    };
    ASSERT_TRUE(ask("SP DL1ABC @ DB0TST\r", "Subject: ")) << st.text();
    ASSERT_TRUE(ask("Over the air\r", "Ctrl-Z:")) << st.text();
    // In one piece: the station's modem sends it in 2.2 segments.
    st.send("DL1ABC", LOGINCALL, body, body.size());
    ASSERT_TRUE(ask("/EX\r", "(DL1ABC)-->")) << st.text() << rig_->logs();
    EXPECT_NE(st.since().find("stored."), std::string::npos) << st.since();

    ASSERT_TRUE(ask("DIR DL1ABC\r", "(DL1ABC)-->")) << st.text();
    EXPECT_NE(st.since().find("Over the air"), std::string::npos) << st.since();
    ASSERT_TRUE(ask("R DL1ABC 1\r", "(DL1ABC)-->")) << st.text();
    EXPECT_NE(st.since().find("Subj: Over the air\r"), std::string::npos) << st.since();
    EXPECT_NE(st.since().find("\r\r" + body), std::string::npos) << st.since() << rig_->logs();

    st.send("DL1ABC", LOGINCALL, "QUIT\r");
    EXPECT_TRUE(st.wait_disconnected(LINK_MS)) << st.text();
    EXPECT_TRUE(eventually([&] { return !logline(home, "DL1ABC").empty(); })) << logbook(home);
    EXPECT_NE(logline(home, "DL1ABC").find(" Q "), std::string::npos) << logbook(home);
    const int status = box.stop();
    ASSERT_TRUE(WIFEXITED(status)) << status << box.out();
    EXPECT_EQ(WEXITSTATUS(status), 0) << box.out();
}

// The box's side of an outgoing link, run in-process on the real clock: the
// kernel tasks here, the station in a thread of its own.
class DirewolfLink : public OnTheAir<KissTest> {
protected:
    void SetUp() override {
        OnTheAir<KissTest>::SetUp();
        platform::set_virtual_clock(false);     // direwolf keeps real time
    }
    void outgoing(const char* options, const char* opening);
};

struct outgoing_result {
    bool done = false;
    int connected = 0;
    std::string received;       // what the box read from the station
};
outgoing_result g_out;
const std::string g_to_station = text_block(3000, 'B');
const std::string g_to_box = text_block(3000, 'S');

// The box connects to the station, sends its block, reads the station's
// block and disconnects.
void outgoing_link(char*) {
    g_out = {};
    struct finish {
        ~finish() { g_out.done = true; }
    } at_end;
    for (int i = 0; i < 10 && !g_out.connected; ++i) {
        g_out.connected = makeconn("DB0XYZ", "DL9XYZ");
        if (!g_out.connected) wdelay(1000);    // the kiss port may still be connecting
    }
    if (!g_out.connected) return;
    const int ch = curtcb()->channel;
    write_text(ch, g_to_station);
    const auto end = steady::now() + std::chrono::milliseconds(LINK_MS);
    while (g_out.received.size() < g_to_box.size() && steady::now() < end) {
        const int c = tnc_getc(ch);
        if (c >= 0) g_out.received += char(c);
        else wdelay(55);
    }
    tnc_disconnect(ch, 1);
}

// One outgoing link on a port with the given options, opened with `opening`.
void DirewolfLink::outgoing(const char* options, const char* opening) {
    ports(kiss_ports(rig_->kiss_port(), "DB0XYZ", options));
    agw_client st;
    ASSERT_TRUE(st.open(rig_->agw_port()));
    ASSERT_TRUE(st.register_call("DL9XYZ"));
    std::string station_got, station_error;
    std::thread station([&] {
        if (st.wait_connected(LINK_MS + 10000).empty()) {
            station_error = "no incoming link";
            return;
        }
        if (!st.until("end of B\r", LINK_MS)) station_error = "block incomplete";
        station_got = st.text();
        st.send("DL9XYZ", "DB0XYZ", g_to_box);
        if (!st.wait_disconnected(LINK_MS)) station_error += " no disconnect";
    });
    with_logind([](char*) {
        l2::monitor_on(0xFFFF);
        newprocess(0, 0, outgoing_link, "out");
        wait_until([] {
            drain_monitor();
            return g_out.done;
        }, 3 * LINK_MS);
    });
    station.join();
    ASSERT_EQ(g_out.connected, 1) << rig_->logs();
    EXPECT_EQ(station_error, "") << st.text();
    EXPECT_EQ(station_got, g_to_station);
    EXPECT_EQ(g_out.received, g_to_box);
    EXPECT_TRUE(seen(std::string("\nT1 DB0XYZ>DL9XYZ>") + opening + ",P")) << monitored();
    EXPECT_TRUE(seen("\nR1 DL9XYZ>DB0XYZ>UA,F")) << monitored();
    EXPECT_TRUE(seen("\nT1 DB0XYZ>DL9XYZ>I")) << monitored();
    EXPECT_TRUE(seen("\nR1 DL9XYZ>DB0XYZ>I")) << monitored();
    EXPECT_TRUE(seen("\nT1 DB0XYZ>DL9XYZ>DISC,P")) << monitored();
}

TEST_F(DirewolfLink, AnOutgoingLinkCarriesKilobytesBothWaysAndTheMonitorShowsIt) {
    outgoing("", "SABM");
}

TEST_F(DirewolfLink, AnOutgoingV22LinkDoesTheSameModulo128) {
    outgoing("v22 maxframe=16", "SABME");
}

} // namespace
} // namespace vm::test
