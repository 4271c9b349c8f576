// Link set-up and release: SABM/SABME with the fall-back to SABM, the
// incoming SABM waiting for the owner, crossing SABMs, a lost UA, every frame
// lost (N2), DISC with its UA lost, the idle poll (T3), a draining disconnect.
#include "ax25_channel.h"
#include "kernel/kernel_fixture.h"

#include <gtest/gtest.h>

namespace vm::test {
namespace {

using ax25::ftype;

// The tests compare state codes as numbers: 1 is disconnected, 2 a SABM awaiting its answer, 3 a
// SABME awaiting its answer, 4 an incoming call awaiting the owner, 5 connected, 7 release under
// way. A link_pair runs two link machines against each other; a probe feeds one machine frames by
// hand and collects what it sends.
class AxLinkSetup : public KernelTest {};

TEST_F(AxLinkSetup, EveryFrameLostGivesUpAfterN2Retries) {
    ax25::link_params p;
    p.retries = 3;
    p.frack = 1000;
    link_pair lp({}, p, p);
    // The log records a frame when it is sent, so frames lost on a dead channel still count below.
    lp.ch.dead = true;
    ASSERT_EQ(lp.a.connect(), 0);
    EXPECT_EQ(lp.a.link_state_code(), 2);
    ASSERT_TRUE(lp.run_until([&] { return lp.a.finished(); }, 3600000));
    EXPECT_EQ(lp.ch.count(0, ftype::SABM), 1 + 3);      // the first and N2 retries
    EXPECT_EQ(lp.a.link_state_code(), 1);
    EXPECT_STREQ(lp.a.reason(), "no answer");
    // A finished link must leave no timer armed.
    EXPECT_EQ(lp.a.next_deadline(), ax25::NO_DEADLINE);
}

TEST_F(AxLinkSetup, ConnectedLinkWhoseFramesAreAllLostEndsAfterN2Polls) {
    ax25::link_params p;
    p.retries = 4;
    link_pair lp({}, p, p);
    ASSERT_TRUE(lp.connect());
    lp.own[0].out = pattern_bytes(1000, 1);
    lp.ch.dead = true;
    ASSERT_TRUE(lp.run_until([&] { return lp.a.finished(); }, 3600000));
    EXPECT_EQ(lp.a.link_state_code(), 1);
    EXPECT_STREQ(lp.a.reason(), "retry count exceeded");
    int polls = 0;
    // A poll is an RR command with P set. The sender is checked as well, so that polls from the
    // other side don't count, and each match adds 1.
    for (const auto& l : lp.ch.log) polls += l.from == 0 && l.type == ftype::RR && l.command && l.pf;
    EXPECT_EQ(polls, 4);                          // the I frame, then N2 polls
    EXPECT_TRUE(syslog_has("retry count exceeded"));
}

struct sabme_reject_case {
    const char* name;
    ftype answer;
};
const sabme_reject_case sabme_rejects[] = {{"DM", ftype::DM}, {"FRMR", ftype::FRMR}};

TEST_F(AxLinkSetup, SabmeRejectedAsBy20StationFallsBackToSabm) {
    for (const auto& c : sabme_rejects) {
        SCOPED_TRACE(c.name);
        ax25::link_params p;
        p.v22 = true;
        probe pr(p);
        ASSERT_EQ(pr.l.connect(), 0);
        ASSERT_EQ(pr.sent.size(), 1u);
        EXPECT_EQ(pr.sent[0].type, ftype::SABME);
        EXPECT_EQ(pr.l.link_state_code(), 3);
        // The two flags are command and P/F: this is a response with F set, answering the P of the
        // SABME. Only the SABME is given up, not the connection attempt.
        pr.give(c.answer, false, true);
        ASSERT_EQ(pr.sent.size(), 2u);
        EXPECT_EQ(pr.sent[1].type, ftype::SABM);
        EXPECT_TRUE(pr.sent[1].pf);
        EXPECT_EQ(pr.l.link_state_code(), 2);
        pr.give(ftype::UA, false, true);
        EXPECT_EQ(pr.l.link_state_code(), 5);
        // The UA answered the SABM, so the link counts modulo 8 although v22 is still set in its
        // parameters.
        EXPECT_FALSE(pr.l.mod128());
    }
}

TEST_F(AxLinkSetup, DmToSabmRefusesTheConnection) {
    probe pr;
    ASSERT_EQ(pr.l.connect(), 0);
    // The same DM that starts the fall-back after a SABME is final after a SABM, as there is no
    // older set-up frame left to try.
    pr.give(ftype::DM, false, true);
    EXPECT_EQ(pr.l.link_state_code(), 1);
    EXPECT_STREQ(pr.l.reason(), "refused");
    EXPECT_TRUE(pr.l.finished());
}

TEST_F(AxLinkSetup, IncomingSabmWaitsForTheOwnerKeptByRepeats) {
    probe pr;
    pr.give(ftype::SABM, true, true);
    EXPECT_TRUE(pr.sent.empty());                 // nothing until the owner decides
    EXPECT_EQ(pr.l.link_state_code(), 4);
    for (int i = 0; i < 5; ++i) {                 // the caller repeats every 10 s
        pr.advance(10000);
        pr.give(ftype::SABM, true, true);
        EXPECT_EQ(pr.l.link_state_code(), 4);
    }
    ASSERT_EQ(pr.l.accept(), 0);
    // Six SABMs have arrived by now, but they are one call: the repeats queue no answers of their
    // own, and only accept() sends the UA.
    ASSERT_EQ(pr.sent.size(), 1u);
    EXPECT_EQ(pr.sent[0].type, ftype::UA);
    EXPECT_TRUE(pr.sent[0].pf);
    EXPECT_FALSE(pr.sent[0].command);
    EXPECT_EQ(pr.l.link_state_code(), 5);
}

TEST_F(AxLinkSetup, RefusedIncomingSabmGetsDm) {
    probe pr;
    pr.give(ftype::SABME, true, true);
    ASSERT_EQ(pr.l.refuse(), 0);
    ASSERT_EQ(pr.sent.size(), 1u);
    EXPECT_EQ(pr.sent[0].type, ftype::DM);
    // The DM carries F because the SABME carried P.
    EXPECT_TRUE(pr.sent[0].pf);
    EXPECT_EQ(pr.l.link_state_code(), 1);
    EXPECT_EQ(pr.l.accept(), -1);
}

TEST_F(AxLinkSetup, IncomingSabmNotRepeatedAnyMoreIsDropped) {
    probe pr;
    pr.give(ftype::SABM, true, true);
    // Without the repeats of the test above, the waiting call must not stay open for an owner who
    // never decides.
    pr.advance(3600000);
    EXPECT_EQ(pr.l.link_state_code(), 1);
    EXPECT_STREQ(pr.l.reason(), "caller gone");
    // A late accept has to fail, or the owner would believe in a link whose caller has left.
    EXPECT_EQ(pr.l.accept(), -1);
}

struct crossing_case {
    const char* name;
    bool v22_a, v22_b;
    // The modulo both ends must agree on. One side without v22 is enough to bring the pair down to
    // modulo 8, as in the last row.
    bool mod128;
};
const crossing_case crossings[] = {
    {"SABM x SABM", false, false, false},
    {"SABME x SABME", true, true, true},
    {"SABME x SABM", true, false, false},
};

TEST_F(AxLinkSetup, CrossingSabmsBothConnect) {
    for (const auto& c : crossings) {
        SCOPED_TRACE(c.name);
        ax25::link_params pa, pb;
        pa.v22 = c.v22_a;
        pb.v22 = c.v22_b;
        link_pair lp({}, pa, pb);
        // Neither owner accepts a call here, so the link must come up from the two connect() calls
        // alone.
        lp.auto_accept = false;
        ASSERT_EQ(lp.a.connect(), 0);
        // Both sides call before the channel runs, so neither has seen the other's set-up frame
        // when it sends its own.
        ASSERT_EQ(lp.b.connect(), 0);
        ASSERT_TRUE(lp.run_until([&] {
            return lp.a.link_state_code() == 5 && lp.b.link_state_code() == 5;
        }, 600000));
        EXPECT_EQ(lp.a.mod128(), c.mod128);
        EXPECT_EQ(lp.b.mod128(), c.mod128);
        lp.own[0].out = pattern_bytes(20000, 1);
        lp.own[1].out = pattern_bytes(20000, 2);
        ASSERT_TRUE(lp.run_until([&] { return lp.transferred(); }, 3600000));
        EXPECT_TRUE(lp.own[1].in == lp.own[0].out);
        EXPECT_TRUE(lp.own[0].in == lp.own[1].out);
    }
}

// The callee's UA is lost while the callee already sends: the caller's
// repeated SABM gets UA again, the callee's frames go again, nothing is lost.
TEST_F(AxLinkSetup, LostUaIsAnsweredAgainWithoutLosingTheStream) {
    link_pair lp({}, {}, {});
    lp.own[0].out = pattern_bytes(30000, 1);
    lp.own[1].out = pattern_bytes(30000, 2);
    lp.ch.drop_next[1] = true;                    // the callee's UA
    ASSERT_TRUE(lp.connect());
    // The loss hits a single frame: the second SABM draws a second UA, and that one arrives.
    EXPECT_EQ(lp.ch.count(0, ftype::SABM), 2);
    EXPECT_EQ(lp.ch.count(1, ftype::UA), 2);
    ASSERT_TRUE(lp.run_until([&] { return lp.transferred(); }, 3600000));
    EXPECT_TRUE(lp.own[1].in == lp.own[0].out);
    EXPECT_TRUE(lp.own[0].in == lp.own[1].out);
    EXPECT_EQ(lp.offered_new[1], 0);
}

TEST_F(AxLinkSetup, DiscWithItsUaLostEndsByDm) {
    link_pair lp({}, {}, {});
    ASSERT_TRUE(lp.connect());
    // Set only after connect(), so that the UA of the set-up gets through and the next frame from
    // the callee is the one lost.
    lp.ch.drop_next[1] = true;                    // the UA to the DISC
    lp.a.disconnect();
    EXPECT_EQ(lp.a.link_state_code(), 7);
    ASSERT_TRUE(lp.run_until([&] { return lp.a.finished() && lp.b.finished(); }, 600000));
    // The callee is already disconnected after the first DISC, so the repeat finds no link and
    // gets DM. The caller must take that DM as the end of its release, as it would a UA.
    EXPECT_EQ(lp.ch.count(0, ftype::DISC), 2);
    EXPECT_EQ(lp.ch.count(1, ftype::UA), 2);      // the connect and the lost one
    EXPECT_EQ(lp.ch.count(1, ftype::DM), 1);      // the answer to the repeated DISC
    EXPECT_EQ(lp.a.link_state_code(), 1);
    EXPECT_EQ(lp.b.link_state_code(), 1);
}

TEST_F(AxLinkSetup, DisconnectSendsTheQueuedBytesFirst) {
    link_pair lp({.drop_pct = 10}, {}, {}, 5);
    ASSERT_TRUE(lp.connect());
    const auto data = pattern_bytes(6000, 3);
    // 6000 bytes make 24 frames of up to 256 bytes, far more than the default window of 4, so most
    // are still queued when disconnect() is called.
    ASSERT_EQ(lp.a.write(data), data.size());
    lp.a.disconnect();
    EXPECT_EQ(lp.a.link_state_code(), 7);
    // New data is refused once the release has begun; otherwise the queue might never drain.
    EXPECT_FALSE(lp.a.room(1));
    ASSERT_TRUE(lp.run_until([&] { return lp.a.finished() && lp.b.finished(); }, 3600000));
    EXPECT_TRUE(lp.own[1].in == data);
    EXPECT_STREQ(lp.b.reason(), "disconnected");
}

TEST_F(AxLinkSetup, IdleLinkIsPolledAfterT3) {
    ax25::link_params p;
    p.check = 60000;
    link_pair lp({}, p, p);
    ASSERT_TRUE(lp.connect());
    const std::size_t before = lp.ch.log.size();
    // One second short of T3: the step must add nothing to the log.
    platform::advance_ms(59000);
    lp.step(platform::mono_ms() + 1);
    EXPECT_EQ(lp.ch.log.size(), before);
    // Two new entries are needed, the poll and its answer. Both ends have the same T3, so either
    // may poll first, and the checks below look at frame type and bits, not at the sender.
    ASSERT_TRUE(lp.run_until([&] { return lp.ch.log.size() >= before + 2; }, 10000));
    const auto& poll = lp.ch.log[before];
    EXPECT_EQ(poll.type, ftype::RR);
    EXPECT_TRUE(poll.command && poll.pf);
    const auto& answer = lp.ch.log[before + 1];
    EXPECT_EQ(answer.type, ftype::RR);
    EXPECT_TRUE(!answer.command && answer.pf);
    lp.step(platform::mono_ms() + 1000);
    // The answered poll leaves the link connected.
    EXPECT_EQ(lp.a.link_state_code(), 5);
}

} // namespace
} // namespace vm::test
