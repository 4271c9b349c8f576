// Flow on a connected link: RNR while the owner does not read, the
// acknowledgement delay T2 (several I frames share one RR, a reply carries
// it), room() from the send queue, frames cut to N1, short frames on push.
#include "ax25_channel.h"
#include "kernel/kernel_fixture.h"

#include <gtest/gtest.h>

namespace vm::test {
namespace {

using ax25::ftype;

// Most tests drive one link through a probe: give() hands it a peer's frame, advance() moves the
// time, and sent collects what the link transmits. Tests that clear nothing rely on sent being
// empty after accepted().
class AxLinkFlow : public KernelTest {};

// Runs two links against each other over a channel that loses frames, first with a reader that has
// stopped, then with it reading again.
TEST_F(AxLinkFlow, ReceiverThatStopsReadingSendsRnrAndResumes) {
    ax25::link_params p;
    p.rxlimit = 2048;
    link_pair lp({.drop_pct = 5}, p, p, 3);
    ASSERT_TRUE(lp.connect());
    lp.own[0].out = pattern_bytes(200000, 9);
    lp.own[1].reading = false;
    // Ten minutes of a full receive buffer: the sender polls, the link stays.
    lp.run_until([] { return false; }, 600000);
    EXPECT_GE(lp.b.stats().rnr_sent, 1u);
    // The buffer has to fill up to its limit, but the frame that crosses it is still taken whole.
    // With 2047 bytes held, a frame of 256 leads to 2303, just under the bound on the next line.
    EXPECT_GE(lp.b.readable(), p.rxlimit);
    EXPECT_LT(lp.b.readable(), p.rxlimit + 256);
    // The sender may be in a higher state while it polls the busy station, so 5 or more is
    // accepted; the receiver has to stay at exactly 5.
    EXPECT_EQ(lp.a.link_state_code() >= 5, true);
    EXPECT_EQ(lp.b.link_state_code(), 5);
    // Eight frames of 256 bytes fill the 2048 bytes, the rest of the margin is for repeats.
    // Sending on regardless would need far more for 200000 bytes.
    EXPECT_LT(lp.a.stats().i_sent, 40u);          // no sending into the busy station

    lp.own[1].reading = true;
    // The time limit is wide because the transfer goes on with frames lost on the way. The
    // comparison after it covers the whole stream, so bytes lost, doubled or swapped during the
    // busy phase would show.
    ASSERT_TRUE(lp.run_until([&] { return lp.transferred(); }, 24 * 3600000ull));
    EXPECT_TRUE(lp.own[1].in == lp.own[0].out);
}

TEST_F(AxLinkFlow, SeveralIFramesShareOneRrAfterT2) {
    ax25::link_params p;
    p.maxframe = 7;
    p.resptime = 1500;
    probe pr(p);
    pr.accepted();
    // Three frames stay below the window of 7 and none has P set, so neither reason for an
    // immediate answer applies and only T2 can release the RR.
    for (std::uint8_t ns = 0; ns < 3; ++ns) pr.give(ftype::I, true, false, 0, ns, {'a', 'b'});
    EXPECT_TRUE(pr.sent.empty());
    pr.advance(1499);
    EXPECT_TRUE(pr.sent.empty());
    pr.advance(1);
    ASSERT_EQ(pr.sent.size(), 1u);
    EXPECT_EQ(pr.sent[0].type, ftype::RR);
    // N(R) names the next frame expected, so 3 acknowledges frames 0, 1 and 2 at once.
    EXPECT_EQ(pr.sent[0].nr, 3);
    EXPECT_FALSE(pr.sent[0].command);
}

TEST_F(AxLinkFlow, ReplyWithinT2CarriesTheAcknowledgement) {
    probe pr;
    pr.accepted();
    pr.give(ftype::I, true, false, 0, 0, {'h', 'i', '\r'});
    pr.advance(200);
    pr.write(10);
    ASSERT_EQ(pr.sent.size(), 1u);
    EXPECT_EQ(pr.sent[0].type, ftype::I);
    EXPECT_EQ(pr.sent[0].nr, 1);
    pr.advance(2000);                              // past T2, before T1
    EXPECT_EQ(pr.sent.size(), 1u);
}

TEST_F(AxLinkFlow, FullWindowOfThePeerIsAcknowledgedAtOnce) {
    ax25::link_params p;
    p.maxframe = 4;
    probe pr(p);
    pr.accepted();
    // The fourth frame uses up the peer's window. It could send nothing more until acknowledged,
    // so waiting for T2 would only stall it; the test never advances the time.
    for (std::uint8_t ns = 0; ns < 4; ++ns) pr.give(ftype::I, true, false, 0, ns, {'x'});
    ASSERT_EQ(pr.sent.size(), 1u);
    EXPECT_EQ(pr.sent[0].type, ftype::RR);
    EXPECT_EQ(pr.sent[0].nr, 4);
}

TEST_F(AxLinkFlow, PollIsAnsweredAtOnceWithFinal) {
    probe pr;
    pr.accepted();
    // Here P is set, so the answer may not wait for T2. It returns the bit as F and acknowledges
    // the frame in the same RR.
    pr.give(ftype::I, true, true, 0, 0, {'x'});
    ASSERT_EQ(pr.sent.size(), 1u);
    EXPECT_EQ(pr.sent[0].type, ftype::RR);
    EXPECT_TRUE(pr.sent[0].pf);
    EXPECT_EQ(pr.sent[0].nr, 1);
}

TEST_F(AxLinkFlow, OutOfSequenceFrameIsRejectedOnce) {
    probe pr;
    pr.accepted();
    // Frame 0 is missing, so frame 1 draws a REJ with N(R)=0. Frame 2 belongs to the same gap, and
    // a second REJ would make the peer send everything twice.
    pr.give(ftype::I, true, false, 0, 1, {'b'});
    pr.give(ftype::I, true, false, 0, 2, {'c'});
    EXPECT_EQ(pr.count(ftype::REJ), 1);
    EXPECT_EQ(pr.sent[0].nr, 0);
    pr.give(ftype::I, true, false, 0, 0, {'a'});
    pr.give(ftype::I, true, false, 0, 1, {'b'});
    std::uint8_t buf[8];
    // Frames 1 and 2 that came early were dropped, not stored: with them kept, 'c' would follow
    // here. The peer has to repeat everything from N(R).
    ASSERT_EQ(pr.l.read(buf), 2u);
    EXPECT_EQ(buf[0], 'a');
    EXPECT_EQ(buf[1], 'b');
}

// A frame already taken has an old number, not one from beyond a gap. It must neither reach the
// owner twice nor ask for a repeat.
TEST_F(AxLinkFlow, CopyOfAFrameTakenIsNotRejected) {
    probe pr;
    pr.accepted();
    pr.give(ftype::I, true, false, 0, 0, {'a'});
    pr.give(ftype::I, true, false, 0, 0, {'a'});   // the path repeated it
    EXPECT_EQ(pr.count(ftype::REJ), 0);
    EXPECT_EQ(pr.l.readable(), 1u);
}

TEST_F(AxLinkFlow, RoomOnlyWhileTheSendQueueHasRoom) {
    ax25::link_params p;
    p.txlimit = 1000;
    probe pr(p);
    pr.accepted();
    EXPECT_TRUE(pr.l.room(256));
    std::vector<std::uint8_t> v(900, 'x');
    EXPECT_EQ(pr.l.write(v), 900u);
    // With 900 of 1000 bytes held, 100 are free: room(256) fails, room(100) holds, and the next
    // write of 900 is cut to 100.
    EXPECT_FALSE(pr.l.room(256));
    EXPECT_TRUE(pr.l.room(100));
    EXPECT_EQ(pr.l.write(v), 100u);               // takes what fits
    // 1000 bytes make three frames of 256 and a rest of 232, which push releases. Acknowledging
    // the three frees 768 bytes, and the 232 stay held.
    pr.l.push();
    pr.give(ftype::RR, false, false, 3);          // three frames of 256 acknowledged
    EXPECT_TRUE(pr.l.room(256));
}

TEST_F(AxLinkFlow, BytesAreCutIntoFramesOfN1AndAShortOneOnPush) {
    ax25::link_params p;
    p.paclen = 128;
    p.maxframe = 7;
    probe pr(p);
    pr.accepted();
    std::vector<std::uint8_t> v(300, 'y');
    // 300 bytes are 128 + 128 + 44. The rest of 44 waits for more data until push sends it as a
    // short frame.
    ASSERT_EQ(pr.l.write(v), 300u);
    ASSERT_EQ(pr.count(ftype::I), 2);             // full frames go at once
    EXPECT_EQ(pr.sent[0].info.size(), 128u);
    EXPECT_EQ(pr.sent[1].info.size(), 128u);
    pr.l.push();
    ASSERT_EQ(pr.count(ftype::I), 3);
    EXPECT_EQ(pr.sent[2].info.size(), 44u);
    EXPECT_EQ(pr.sent[2].pid, 0xF0);
}

TEST_F(AxLinkFlow, NothingIsSentToABusyPeerButItIsPolled) {
    probe pr;
    pr.accepted();
    pr.give(ftype::RNR, false, false, 0);
    pr.write(100);
    EXPECT_EQ(pr.count(ftype::I), 0);
    pr.advance(pr.l.t1_value());
    ASSERT_EQ(pr.sent.size(), 1u);
    EXPECT_EQ(pr.sent[0].type, ftype::RR);
    EXPECT_TRUE(pr.sent[0].command && pr.sent[0].pf);
    // The final answer to the poll clears the busy state, and the 100 bytes held back go out
    // without another write.
    pr.give(ftype::RR, false, true, 0);           // not busy any more
    EXPECT_EQ(pr.count(ftype::I), 1);
}

// A 2.2 peer segments data longer than N1 (PID 0x08): the headers go, the
// data stays in order; a faulty numbering is counted and loses nothing.
struct segment_case {
    const char* name;
    std::vector<std::vector<std::uint8_t>> frames;   // info fields; {'=' ...} is a plain frame
    const char* stream;
    std::uint64_t errors;
};

TEST_F(AxLinkFlow, SegmentedDataArrivesWithoutTheSegmentHeaders) {
    // The top bit of the header marks a first segment, the other bits count the segments still to
    // come; a first segment has a PID after the header. So 0x82, 0x01, 0x00 is a complete unit of
    // three, while 0x82 followed by 0x00 skips a turn: one error, but both data bytes stay.
    const segment_case cases[] = {
        {"a unit of three", {{0x82, 0xF0, 'a', 'b'}, {0x01, 'c'}, {0x00, 'd'}}, "abcd", 0},
        {"two units", {{0x81, 0xF0, 'a'}, {0x00, 'b'}, {0x80, 0xF0, 'c'}}, "abc", 0},
        {"plain data cuts a unit short", {{0x81, 0xF0, 'a'}, {'=', 'z'}}, "a=z", 1},
        {"a segment missing its turn", {{0x82, 0xF0, 'a'}, {0x00, 'b'}}, "ab", 1},
        {"a first segment inside a unit", {{0x81, 0xF0, 'a'}, {0x80, 0xF0, 'b'}}, "ab", 1},
        {"headers without data", {{}, {0x80}}, "", 1},
    };
    for (const segment_case& c : cases) {
        SCOPED_TRACE(c.name);
        probe pr;
        pr.accepted(true);
        std::uint8_t ns = 0;
        for (const auto& info : c.frames) {
            // Numbers run on without a gap, so the link takes every frame and the errors counted
            // come from the segment headers alone.
            ax25::frame f = pr.from_peer(ftype::I, true, false, 0, ns++, info);
            // Plain frames keep the PID from from_peer(), and their '=' is ordinary data, which is
            // why it appears in the expected stream.
            if (info.empty() || info[0] != '=') f.pid = 0x08;
            pr.l.on_frame(f);
        }
        std::uint8_t buf[16];
        const std::size_t n = pr.l.read(buf);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), c.stream);
        EXPECT_EQ(pr.l.stats().segment_errors, c.errors);
    }
}

} // namespace
} // namespace vm::test
