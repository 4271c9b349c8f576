// The loopback port: a test station connects to the box as over radio, and
// the box's operations (incoming, accept, refuse, frames, disconnect, outgoing
// connections) act on it as they would on any other port.
#include "link/l2_link.h"
#include "link/l2api.h"
#include "link/l2loop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vm::l2 {
namespace {

// Ends at the zero byte addr_text writes, since the return builds the string from the bare buffer.
// Comparing strings rather than pointers lets the tests match by content and print both sides on
// failure.
std::string text(const address& a) {
    char buf[12];
    addr_text(a, buf);
    return buf;
}

// Takes up to 4096 bytes in one call. The length comes from loop_recv's count, not from a zero
// byte, so binary data survives. The count must be zero or more, as a negative one would turn into
// a huge length in the cast; zero gives an empty string.
std::string received(int station) {
    char buf[4096];
    const int n = loop_recv(station, buf, sizeof buf);
    return std::string(buf, std::size_t(n));
}

// What the box reads from a link, frame by frame.
std::string read_all(int h) {
    std::string s;
    while (const rxframe* f = next_frame(h)) {
        s.append(reinterpret_cast<const char*>(f->data), f->len);
        // Has to follow the copy: until the frame is reported done, next_frame keeps returning the
        // same one and this loop would not end.
        control(LC_FRAME_DONE, h);
    }
    return s;
}

// Bytes are queued one by one, and LC_SEND pushes out the part that has not filled a frame. The
// unsigned loop variable keeps values above 127 from turning negative on the way to queue_byte.
void send(int h, const std::string& s) {
    for (unsigned char c : s) queue_byte(h, c);
    control(LC_SEND, h);
}

// The link functions take no context object, so links, stations and monitor state are shared by
// all tests in the process. Shutting down on both sides of a test gives it an empty table and
// leaves none of its links to whatever runs next.
class L2Loop : public ::testing::Test {
protected:
    void SetUp() override { shutdown(); }
    void TearDown() override { shutdown(); }
};

// Follows one caller from waiting, to handed out (state 3), to accepted (state 5). The call is
// typed in lower case and must come back in upper case, and the digipeaters must keep their order.
TEST_F(L2Loop, IncomingWaitsUntilAccepted) {
    const int st = loop_connect("dl1abc-2", "DB0XYZ", "DB0AA,DB0BB");
    ASSERT_GT(st, 0);
    EXPECT_EQ(loop_status(st), LOOP_WAITING);
    EXPECT_EQ(loop_send(st, "early\r", 6), 6);       // sent before the box took the link
    // Asking for a call that nobody wants returns 0 and must not use up the waiting connection,
    // which the next line still has to get.
    EXPECT_EQ(incoming("DB0ABC"), 0) << "addressed to another call";
    const int h = incoming("DB0XYZ");
    ASSERT_NE(h, 0);
    EXPECT_EQ(incoming("DB0XYZ"), 0) << "handed out once";
    EXPECT_EQ(link_state(h), 3);
    const conninfo* ci = info(h);
    ASSERT_NE(ci, nullptr);
    EXPECT_EQ(text(ci->remote), "DL1ABC-2");
    EXPECT_EQ(text(ci->local), "DB0XYZ");
    // An ASSERT, because the two digi entries read below only mean something if the count is
    // right.
    ASSERT_EQ(ci->ndigi, 2);
    EXPECT_EQ(text(ci->digi[0]), "DB0AA");
    EXPECT_EQ(text(ci->digi[1]), "DB0BB");
    // The station's six bytes are already sent at this point. They are held back, not dropped:
    // read_all finds them after the accept.
    EXPECT_EQ(next_frame(h), nullptr) << "nothing arrives before the accept";
    control(LC_ACCEPT, h);
    EXPECT_EQ(link_state(h), 5);
    EXPECT_EQ(loop_status(st), LOOP_CONNECTED);
    EXPECT_EQ(read_all(h), "early\r");
}

TEST_F(L2Loop, WaitingConnectionsStayUntilAsked) {
    const int a = loop_connect("DL1AAA", "DB0XYZ", nullptr);
    const int b = loop_connect("DL1BBB", "DB0XYZ", nullptr);
    // A poll must neither hand out nor end a caller that is still waiting; only incoming() takes
    // it from the queue.
    poll();
    EXPECT_EQ(loop_status(a), LOOP_WAITING);
    EXPECT_EQ(loop_status(b), LOOP_WAITING);
    const int h1 = incoming("DB0XYZ");
    EXPECT_EQ(text(info(h1)->remote), "DL1AAA") << "oldest first";
    const int h2 = incoming("DB0XYZ");
    EXPECT_EQ(text(info(h2)->remote), "DL1BBB");
}

// After a refusal the station can tell a dead link by the result: loop_send gives -1 instead of
// the number of bytes taken.
TEST_F(L2Loop, Refused) {
    const int st = loop_connect("DL1ABC", "DB0XYZ", nullptr);
    const int h = incoming("DB0XYZ");
    control(LC_REFUSE, h);
    EXPECT_EQ(link_state(h), 0);
    EXPECT_EQ(loop_status(st), LOOP_GONE);
    EXPECT_EQ(loop_send(st, "x", 1), -1);
}

// Both links carry the same pair of calls, so only the handle tells them apart. Data is sent in
// both directions and one side is hung up to show that nothing is looked up by call sign alone.
TEST_F(L2Loop, SameCallTwiceGetsTwoLinks) {
    const int s1 = loop_connect("DL1ABC", "DB0XYZ", nullptr);
    const int s2 = loop_connect("DL1ABC", "DB0XYZ", nullptr);
    const int h1 = incoming("DB0XYZ");
    const int h2 = incoming("DB0XYZ");
    ASSERT_NE(h1, 0);
    ASSERT_NE(h2, 0);
    ASSERT_NE(h1, h2);
    control(LC_ACCEPT, h1);
    control(LC_ACCEPT, h2);
    loop_send(s1, "one\r", 4);
    loop_send(s2, "two\r", 4);
    EXPECT_EQ(read_all(h1), "one\r");
    EXPECT_EQ(read_all(h2), "two\r");
    send(h2, "to two\r");
    EXPECT_EQ(received(s1), "");
    EXPECT_EQ(received(s2), "to two\r");
    loop_disconnect(s1);
    EXPECT_EQ(link_state(h1), 0);
    EXPECT_EQ(link_state(h2), 5) << "the other link is not touched";
}

// There is no poll between the hang-up and the checks: the state must be 0 as soon as
// loop_disconnect returns. Queueing and sending on the dead handle must then have no effect,
// because the box may still be in the middle of writing.
TEST_F(L2Loop, StationHangsUpAndTheLinkIsGoneAtOnce) {
    const int st = loop_connect("DL1ABC", "DB0XYZ", nullptr);
    const int h = incoming("DB0XYZ");
    control(LC_ACCEPT, h);
    loop_disconnect(st);
    EXPECT_EQ(link_state(h), 0);
    EXPECT_NE(room256(h), 0) << "a writer on a dead link is never kept waiting";
    queue_byte(h, 'x');
    control(LC_SEND, h);
    EXPECT_EQ(received(st), "");
}

TEST_F(L2Loop, BoxDisconnectsAfterItsLastWords) {
    const int st = loop_connect("DL1ABC", "DB0XYZ", nullptr);
    const int h = incoming("DB0XYZ");
    control(LC_ACCEPT, h);
    for (unsigned char c : std::string("73, bye\r")) queue_byte(h, c);
    control(LC_DISCONNECT, h);       // the queued bytes still go out first
    EXPECT_EQ(link_state(h), 0);
    EXPECT_EQ(loop_status(st), LOOP_GONE);
    // Data that has reached the station stays readable after its status has become LOOP_GONE.
    EXPECT_EQ(received(st), "73, bye\r");
}

// 600 bytes are cut into frames of 256, 256 and 88, since 600 - 512 = 88. The frames joined
// together must give the input back unchanged.
TEST_F(L2Loop, DataInFramesOf256) {
    const int st = loop_connect("DL1ABC", "DB0XYZ", nullptr);
    const int h = incoming("DB0XYZ");
    control(LC_ACCEPT, h);
    std::string big(600, 'a');
    // char(i) wraps after 255, so each value occurs at least twice. A zero byte taken for an end
    // of text would show up at once.
    for (int i = 0; i < 600; ++i) big[std::size_t(i)] = char(i);   // every byte value
    loop_send(st, big.data(), int(big.size()));
    int sizes[3] = {};
    std::string got;
    for (int i = 0; i < 3; ++i) {
        const rxframe* f = next_frame(h);
        // Stops the test before the null pointer is used, in case fewer than three frames come.
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(next_frame(h)->data, f->data) << "the same frame until it is done";
        sizes[i] = f->len;
        got.append(reinterpret_cast<const char*>(f->data), f->len);
        control(LC_FRAME_DONE, h);
    }
    EXPECT_EQ(next_frame(h), nullptr);
    EXPECT_EQ(sizes[0], 256);
    EXPECT_EQ(sizes[1], 256);
    EXPECT_EQ(sizes[2], 88);
    EXPECT_EQ(got, big);
    // queued bytes go out by themselves once a frame is full
    for (int i = 0; i < 300; ++i) queue_byte(h, std::uint8_t(i));
    EXPECT_EQ(received(st).size(), 256u);
    control(LC_SEND, h);
    EXPECT_EQ(received(st).size(), 44u);
}

// Walks an outgoing link through states 1 (made), 2 (connecting), 5 (connected) and 0 (ended). The
// listener is registered without an SSID and still takes the call to DB0ABC-3.
TEST_F(L2Loop, OutgoingToAListeningStation) {
    const int lis = loop_listen("DB0ABC");
    addrblock a;
    make_address(a, "DB0XYZ-8", "DB0ABC-3 via DB0AA");
    EXPECT_EQ(find_pair(a), 0);
    const int h = new_connection(a);
    ASSERT_NE(h, 0);
    EXPECT_EQ(link_state(h), 1);
    control(LC_CONNECT, h);
    EXPECT_EQ(link_state(h), 2);
    // LC_CONNECT only starts the connection. The listening station gets its end in the next poll,
    // so until then loop_accepted has nothing to give.
    EXPECT_EQ(loop_accepted(lis), 0);
    poll();
    EXPECT_EQ(link_state(h), 5);
    const int st = loop_accepted(lis);
    ASSERT_GT(st, 0);
    EXPECT_EQ(find_pair(a), h);
    send(h, "DB0XYZ\r");
    EXPECT_EQ(received(st), "DB0XYZ\r");
    loop_send(st, "[BBS-1.0-F$]\r", 13);
    EXPECT_EQ(read_all(h), "[BBS-1.0-F$]\r");
    loop_disconnect(st);
    EXPECT_EQ(link_state(h), 0);
    EXPECT_EQ(find_pair(a), h) << "an ended pair is found until it is released";
    // Ending a link does not free its handle. Only the release takes the pair out of find_pair and
    // makes info return null.
    control(LC_RELEASE, h);
    EXPECT_EQ(find_pair(a), 0);
    EXPECT_EQ(info(h), nullptr);
}

// Two links with the same pair exist here, the older one ended but not released. The search must
// not stop at the first match.
TEST_F(L2Loop, FindPairPrefersTheLiveLink) {
    loop_listen("DB0ABC");
    addrblock a;
    make_address(a, "DB0XYZ", "DB0ABC");
    const int old = new_connection(a);
    control(LC_CONNECT, old);
    poll();
    control(LC_DISCONNECT, old);
    const int live = new_connection(a);
    control(LC_CONNECT, live);
    poll();
    EXPECT_EQ(find_pair(a), live);
}

// With no station listening for the call, the connect fails inside control itself; no poll is
// needed to see it.
TEST_F(L2Loop, NoRouteFailsTheConnect) {
    addrblock a;
    make_address(a, "DB0XYZ", "DB0NOW");
    const int h = new_connection(a);
    control(LC_CONNECT, h);
    EXPECT_EQ(link_state(h), 0);
}

TEST_F(L2Loop, StaleHandleNeverReachesANewLink) {
    // Fill and empty the table so that every slot is reused at least once.
    int first = 0;
    // Three rounds of MAXLINKS connections go through the table, while the very first handle is
    // kept for the checks at the end.
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < MAXLINKS; ++i) {
            const int st = loop_connect("DL1ABC", "DB0XYZ", nullptr);
            ASSERT_GT(st, 0);
            const int h = incoming("DB0XYZ");
            ASSERT_NE(h, 0);
            if (!first) first = h;
            control(LC_REFUSE, h);
            loop_reset();
        }
    const int st = loop_connect("DL1NEW", "DB0XYZ", nullptr);
    ASSERT_GT(st, 0);
    // A new link is alive in the table now, yet the old handle must still read as ended. A bare
    // slot number could not do this, so a handle has to differ each time its slot is reused.
    EXPECT_EQ(link_state(first), 0);
    EXPECT_EQ(info(first), nullptr);
}

// No link is released here, only disconnected. Twenty more connections than the table has room for
// succeed only if ended links are reclaimed when a new one needs a slot.
TEST_F(L2Loop, EndedLinksMakeRoomForNewOnes) {
    for (int i = 0; i < MAXLINKS + 20; ++i) {
        const int st = loop_connect("DL1ABC", "DB0XYZ", nullptr);
        ASSERT_GT(st, 0) << i;
        const int h = incoming("DB0XYZ");
        control(LC_ACCEPT, h);
        control(LC_DISCONNECT, h);
    }
}

// ---- the monitor -------------------------------------------------------------------

struct seen {
    char dir;
    int type;
    std::string from, to, data;
    int pid, command, pf;
};

std::vector<seen> drain_monitor() {
    std::vector<seen> v;
    // Each frame has to be finished with monitor_done before the next is asked for.
    while (const frameblock* f = monitor_next()) {
        // Frames without data may have a null pointer, from which a string must not be built. An
        // empty literal takes its place, with the length still from the frame.
        v.push_back({f->transmitted ? 'T' : 'R', f->type, text(f->source), text(f->dest),
                     std::string(reinterpret_cast<const char*>(f->data ? f->data : (const std::uint8_t*)""), f->len),
                     f->pid, f->command, f->pf});
        EXPECT_EQ(f->port, LOOPPORT);
        monitor_done();
    }
    return v;
}

TEST_F(L2Loop, MonitorShowsAConversation) {
    monitor_on(0xFFFF);
    EXPECT_TRUE(monitor_running());
    const int st = loop_connect("DL1ABC", "DB0XYZ", nullptr);
    const int h = incoming("DB0XYZ");
    control(LC_ACCEPT, h);
    loop_send(st, "dir\r", 4);
    read_all(h);
    send(h, "no mail\r");
    loop_disconnect(st);
    const seen want[] = {
        {'R', FT_SABM, "DL1ABC", "DB0XYZ", "", 0, 1, 1},
        {'T', FT_UA, "DB0XYZ", "DL1ABC", "", 0, 0, 1},
        {'R', FT_I, "DL1ABC", "DB0XYZ", "dir\r", 0xF0, 1, 0},
        {'T', FT_I, "DB0XYZ", "DL1ABC", "no mail\r", 0xF0, 1, 0},
        {'R', FT_DISC, "DL1ABC", "DB0XYZ", "", 0, 1, 1},
        {'T', FT_UA, "DB0XYZ", "DL1ABC", "", 0, 0, 1},
    };
    const auto got = drain_monitor();
    // Must hold before the loop, which indexes the expected table by the number of frames
    // received.
    ASSERT_EQ(got.size(), std::size(want));
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].dir, want[i].dir);
        EXPECT_EQ(got[i].type, want[i].type);
        EXPECT_EQ(got[i].from, want[i].from);
        EXPECT_EQ(got[i].to, want[i].to);
        EXPECT_EQ(got[i].data, want[i].data);
        EXPECT_EQ(got[i].pid, want[i].pid);
        EXPECT_EQ(got[i].command, want[i].command);
        EXPECT_EQ(got[i].pf, want[i].pf);
    }
}

// Sequence numbers run from 0 to 7 and start again: the ninth frame has n = 8 and so 8 % 8 = 0.
// SABM and UA are skipped, as they carry no number.
TEST_F(L2Loop, MonitorSequenceNumbersCount) {
    monitor_on(0xFFFF);
    const int st = loop_connect("DL1ABC", "DB0XYZ", nullptr);
    const int h = incoming("DB0XYZ");
    control(LC_ACCEPT, h);
    for (int i = 0; i < 9; ++i) loop_send(st, "x", 1);
    int n = 0;
    while (const frameblock* f = monitor_next()) {
        if (f->type == FT_I) {
            EXPECT_EQ(f->ns, n % 8);
            ++n;
        }
        monitor_done();
    }
    EXPECT_EQ(n, 9);
}

TEST_F(L2Loop, MonitorUiFramesAndPortMask) {
    // The mask is applied when a frame occurs, not when it is read: this frame does not turn up
    // later under the wider mask, and drain_monitor below finds two frames, not three.
    monitor_on(1u << 3);      // another port only
    loop_ui("DL1ABC", "ALL", 0xF0, "hello", 5);
    EXPECT_EQ(monitor_next(), nullptr);
    monitor_on(0xFFFF);
    loop_ui("DL1ABC", "ALL", 0xF0, "hello", 5);
    frameblock ui{};
    addr_from_text(ui.dest, "MAIL");
    addr_from_text(ui.source, "DB0XYZ");
    ui.type = FT_UI;
    ui.pid = 0xF0;
    ui.command = 1;
    ui.boxbuilt = 1;
    const char beacon[] = "Mail for: DL1ABC";
    ui.data = reinterpret_cast<const std::uint8_t*>(beacon);
    // Leaves out the zero byte that ends the literal, which is not part of the frame.
    ui.len = sizeof beacon - 1;
    send_ui(ui);
    const auto got = drain_monitor();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].dir, 'R');
    EXPECT_EQ(got[0].type, FT_UI);
    EXPECT_EQ(got[0].pid, 0xF0);
    EXPECT_EQ(got[0].data, "hello");
    EXPECT_EQ(got[1].dir, 'T');
    EXPECT_EQ(got[1].from, "DB0XYZ");
    EXPECT_EQ(got[1].to, "MAIL");
    EXPECT_EQ(got[1].data, beacon);
    monitor_off();
    loop_ui("DL1ABC", "ALL", 0xF0, "late", 4);
    EXPECT_FALSE(monitor_running());
    EXPECT_EQ(monitor_next(), nullptr);
}

// Each frame carries its own number as text. Fewer than 1000 come back, so some were dropped, and
// the last being "999" shows that the loss fell on older ones.
TEST_F(L2Loop, MonitorKeepsTheNewestWhenTheReaderLags) {
    monitor_on(0xFFFF);
    for (int i = 0; i < 1000; ++i) {
        const std::string t = std::to_string(i);
        loop_ui("DL1ABC", "ALL", 0xF0, t.data(), int(t.size()));
    }
    std::string last;
    int n = 0;
    while (const frameblock* f = monitor_next()) {
        last.assign(reinterpret_cast<const char*>(f->data), f->len);
        ++n;
        monitor_done();
    }
    EXPECT_LT(n, 1000);
    EXPECT_EQ(last, "999");
}

// ---- address texts -------------------------------------------------------------------

TEST(L2Address, Texts) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"DB0XYZ-8", "DB0XYZ-8"}, {"db0xyz", "DB0XYZ"}, {"DL1A-15", "DL1A-15"}, {"DL1A-0", "DL1A"},
        {"TOOLONGCALL-3", "TOOLON-3"}, {"DL1A-16", "DL1A"}, {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        address a;
        addr_from_text(a, c.in);
        EXPECT_EQ(text(a), c.out);
    }
    address ctl;
    // The bytes are set directly, as addr_from_text need not let them through. 0x01 becomes ^A (1
    // + 64 = 65, 'A'), while the space and the comma leave nothing in the text.
    std::memcpy(ctl.b, "AB\x01 ,C", 6);
    ctl.b[6] = 2;
    EXPECT_EQ(text(ctl), "AB^AC-2") << "control characters as ^ and the character plus 64";
}

// Destination and digipeaters may be separated by "via", "v", blanks or commas, in either case,
// and all forms give the same block.
TEST(L2Address, MakeAddressForms) {
    const char* paths[] = {"DB0ABC via DB0AA,DB0BB", "DB0ABC DB0AA DB0BB", "db0abc v db0aa db0bb",
                           "DB0ABC,DB0AA,DB0BB"};
    for (const char* p : paths) {
        SCOPED_TRACE(p);
        addrblock a;
        make_address(a, "DB0XYZ-1", p);
        EXPECT_EQ(text(a.source), "DB0XYZ-1");
        EXPECT_EQ(text(a.dest), "DB0ABC");
        ASSERT_EQ(a.ndigi, 2);
        EXPECT_EQ(text(a.digi[0]), "DB0AA");
        EXPECT_EQ(text(a.digi[1]), "DB0BB");
    }
    addrblock a;
    // Ten digipeaters are named after the destination X; the count stops at MAXDIGI.
    make_address(a, "DB0XYZ", "X 1 2 3 4 5 6 7 8 9 10");
    EXPECT_EQ(a.ndigi, MAXDIGI);
}

} // namespace
} // namespace vm::l2
