// Errors on a connected link: FRMR and a peer's reset end the session ("link
// reset"), an invalid N(R) re-establishes and ends it, a SABM repeated before
// any data was acknowledged is no reset, REJ and SREJ retransmit.
#include "ax25_channel.h"
#include "kernel/kernel_fixture.h"

#include <gtest/gtest.h>

namespace vm::test {
namespace {

using ax25::ftype;

class AxLinkErrors : public KernelTest {};

TEST_F(AxLinkErrors, FrmrEndsTheSessionAndClosesTheLink) {
    probe pr;
    pr.accepted();
    pr.write(300);
    pr.sent.clear();
    pr.give(ftype::FRMR, false, false, 0, 0, {0x00, 0x00, 0x01});
    EXPECT_EQ(pr.l.link_state_code(), 1);
    EXPECT_STREQ(pr.l.reason(), "link reset");
    EXPECT_FALSE(pr.l.room(1));
    ASSERT_EQ(pr.sent.size(), 1u);
    EXPECT_EQ(pr.sent[0].type, ftype::DISC);
    EXPECT_FALSE(pr.l.finished());
    pr.give(ftype::UA, false, true);
    EXPECT_TRUE(pr.l.finished());
    EXPECT_EQ(pr.l.link_state_code(), 1);
    EXPECT_TRUE(syslog_has("link reset"));
}

TEST_F(AxLinkErrors, PeersResetAfterDataEndsTheSessionAndBecomesANewLink) {
    link_pair lp({}, {}, {});
    ASSERT_TRUE(lp.connect());
    lp.own[0].out = pattern_bytes(3000, 1);
    lp.own[1].out = pattern_bytes(3000, 2);
    ASSERT_TRUE(lp.run_until([&] { return lp.transferred(); }, 600000));

    ax25::frame sabm;
    sabm.dest = call("DB0XYZ", 8);
    sabm.source = call("DL1ABC");
    sabm.command = true;
    sabm.type = ftype::SABM;
    sabm.pf = true;
    const std::size_t before = lp.ch.log.size();
    EXPECT_EQ(lp.b.on_frame(sabm), ax25::rx_result::offer_new);
    EXPECT_EQ(lp.ch.log.size(), before);          // the new link answers, not this one
    EXPECT_EQ(lp.b.link_state_code(), 1);
    EXPECT_STREQ(lp.b.reason(), "link reset");
    EXPECT_TRUE(lp.b.finished());
    EXPECT_EQ(lp.b.on_frame(sabm), ax25::rx_result::offer_new);   // and stays spent

    probe fresh;                                  // the port's new link takes it
    EXPECT_EQ(fresh.l.on_frame(sabm), ax25::rx_result::taken);
    EXPECT_EQ(fresh.l.link_state_code(), 4);
}

TEST_F(AxLinkErrors, SabmRepeatedBeforeAnyAckIsAnsweredAndFramesGoAgain) {
    probe pr;
    pr.accepted();
    pr.write(600);                                // I frames 0, 1, 2 sent, none acknowledged
    ASSERT_EQ(pr.count(ftype::I), 3);
    pr.sent.clear();
    EXPECT_EQ(pr.give(ftype::SABM, true, true), ax25::rx_result::taken);
    EXPECT_EQ(pr.l.link_state_code(), 5);
    ASSERT_GE(pr.sent.size(), 4u);
    EXPECT_EQ(pr.sent[0].type, ftype::UA);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pr.sent[1 + i].type, ftype::I);
        EXPECT_EQ(pr.sent[1 + i].ns, i);
    }
    pr.give(ftype::RR, false, false, 3);
    EXPECT_EQ(pr.l.room(8192), true);
}

// N(R) may acknowledge frames sent (here 0..2 of three), never one not sent.
struct nr_case {
    std::uint8_t nr;
    bool valid;
};
const nr_case nr_cases[] = {{0, true}, {1, true}, {3, true}, {4, false}, {7, false}};

TEST_F(AxLinkErrors, InvalidNrReestablishesAndEndsTheSession) {
    for (const auto& c : nr_cases) {
        SCOPED_TRACE(int(c.nr));
        probe pr;
        pr.accepted();
        pr.write(600);
        pr.sent.clear();
        pr.give(ftype::RR, false, false, c.nr);
        if (c.valid) {
            EXPECT_EQ(pr.l.link_state_code(), 5);
            EXPECT_TRUE(pr.sent.empty());
            continue;
        }
        EXPECT_EQ(pr.l.link_state_code(), 1);
        EXPECT_STREQ(pr.l.reason(), "link reset");
        ASSERT_EQ(pr.sent.size(), 1u);
        EXPECT_EQ(pr.sent[0].type, ftype::SABM);   // 2.2: re-established ...
        pr.give(ftype::UA, false, true);
        ASSERT_EQ(pr.sent.size(), 2u);
        EXPECT_EQ(pr.sent[1].type, ftype::DISC);   // ... and closed: nobody owns it
        pr.give(ftype::UA, false, true);
        EXPECT_TRUE(pr.l.finished());
    }
}

TEST_F(AxLinkErrors, RejSendsAgainFromItsNr) {
    ax25::link_params p;
    p.maxframe = 7;
    probe pr(p);
    pr.accepted();
    pr.write(5 * 256);
    pr.sent.clear();
    pr.give(ftype::REJ, false, false, 2);
    ASSERT_EQ(pr.sent.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pr.sent[i].ns, 2 + i);
    pr.give(ftype::REJ, false, false, 2);          // a copy of the same REJ
    EXPECT_EQ(pr.sent.size(), 3u);
    EXPECT_EQ(pr.l.stats().i_resent, 3u);
}

TEST_F(AxLinkErrors, SrejSendsOneFrameAndAcknowledgesNothing) {
    ax25::link_params p;
    p.maxframe = 7;
    probe pr(p);
    pr.accepted();
    pr.write(5 * 256);
    pr.sent.clear();
    pr.give(ftype::SREJ, false, false, 3);
    ASSERT_EQ(pr.sent.size(), 1u);
    EXPECT_EQ(pr.sent[0].type, ftype::I);
    EXPECT_EQ(pr.sent[0].ns, 3);
    pr.give(ftype::REJ, false, false, 0);          // frame 0 still held: N(R) 0 valid
    EXPECT_EQ(pr.l.link_state_code(), 5);
    EXPECT_EQ(pr.sent.back().ns, 4);
}

TEST_F(AxLinkErrors, DmOnAConnectedLinkEndsIt) {
    probe pr;
    pr.accepted();
    pr.give(ftype::DM, false, false);
    EXPECT_EQ(pr.l.link_state_code(), 1);
    EXPECT_TRUE(pr.l.finished());
}

TEST_F(AxLinkErrors, StrayUaOnAConnectedLinkChangesNothing) {
    probe pr;
    pr.accepted();
    pr.write(100);
    pr.sent.clear();
    pr.give(ftype::UA, false, true);
    EXPECT_EQ(pr.l.link_state_code(), 5);
    EXPECT_TRUE(pr.sent.empty());
}

TEST_F(AxLinkErrors, SpentLinkAnswersCommandsWithDm) {
    probe pr;
    pr.accepted();
    pr.give(ftype::DISC, true, true);
    ASSERT_EQ(pr.sent.size(), 1u);
    EXPECT_EQ(pr.sent[0].type, ftype::UA);
    EXPECT_STREQ(pr.l.reason(), "disconnected");
    pr.give(ftype::I, true, true, 0, 0, {'a'});
    ASSERT_EQ(pr.sent.size(), 2u);
    EXPECT_EQ(pr.sent[1].type, ftype::DM);
    EXPECT_TRUE(pr.sent[1].pf);
    EXPECT_EQ(pr.l.readable(), 0u);
}

// Found by fuzzing: an RR read as modulo 128 handed to a modulo-8 link. With
// N(R) 98 (2 in modulo 8, within the window) V(A) counted towards 98 forever;
// with N(R) 100 the link was reset for a number it never should have read.
// Such a frame is not taken at all.
TEST_F(AxLinkErrors, FrameOfTheOtherModuloIsNotTaken) {
    static const std::uint8_t rr_mod128[][16] = {
        {0x88, 0x84, 0x60, 0xB0, 0xB2, 0xB4, 0x70, 0x88, 0x98, 0x62, 0x82, 0x84, 0x86, 0xE1,
         0x01, 0xC5},                               // N(R) 98, F
        {0x88, 0x84, 0x60, 0xB0, 0xB2, 0xB4, 0x70, 0x88, 0x98, 0x62, 0x82, 0x84, 0x86, 0xE1,
         0x01, 0xC9},                               // N(R) 100, F
    };
    for (const auto& bytes : rr_mod128) {
        ax25::frame f;
        ASSERT_EQ(ax25::decode(bytes, true, f), 0);
        SCOPED_TRACE(int(f.nr));
        probe pr;
        pr.accepted();
        pr.write(300);
        pr.sent.clear();
        EXPECT_EQ(pr.l.on_frame(f), ax25::rx_result::taken);
        EXPECT_EQ(pr.l.link_state_code(), 5);
        EXPECT_TRUE(pr.sent.empty());
        EXPECT_FALSE(pr.l.room(8192 - 299));       // nothing acknowledged: 300 bytes still held
    }
}

} // namespace
} // namespace vm::test
