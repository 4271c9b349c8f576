// Two link machines over the lossy channel: connect, 1 MB each way arrives
// byte-identical, disconnect — under a table of channel conditions, both
// modulos, several windows and a digipeater path.
#include "ax25_channel.h"
#include "kernel/kernel_fixture.h"
#include "kernel/trace.h"

#include <gtest/gtest.h>

namespace vm::test {
namespace {

struct transfer_case {
    channel_conditions ch;
    bool v22;
    int k;
    int paclen;
};

const transfer_case transfer_cases[] = {
    {{.name = "clean"}, false, 4, 256},
    {{.name = "clean k1"}, false, 1, 256},
    {{.name = "clean k7"}, false, 7, 256},
    {{.name = "drops 10%", .drop_pct = 10}, false, 4, 256},
    {{.name = "drops 10% k7", .drop_pct = 10}, false, 7, 256},
    {{.name = "drops 10% k1", .drop_pct = 10}, false, 1, 128},
    {{.name = "duplicates", .dup_pct = 10}, false, 4, 256},
    {{.name = "reordering", .reorder_pct = 20}, false, 7, 256},
    {{.name = "bursts", .burst_every = 150, .burst_len = 8}, false, 4, 256},
    {{.name = "mod128 clean k7"}, true, 7, 256},
    {{.name = "mod128 clean k32"}, true, 32, 256},
    {{.name = "mod128 drops 10% k32", .drop_pct = 10}, true, 32, 256},
    {{.name = "mod128 all faults k32", .drop_pct = 5, .dup_pct = 5, .reorder_pct = 10,
      .burst_every = 200, .burst_len = 5}, true, 32, 200},
    {{.name = "digipeaters 2, drops 5%", .drop_pct = 5, .ndigi = 2}, false, 4, 256},
    {{.name = "digipeaters 8, mod128", .drop_pct = 2, .ndigi = 8}, true, 16, 256},
};

class AxLinkTransfer : public KernelTest {};

TEST_F(AxLinkTransfer, MegabyteEachWayArrivesIntactUnderEveryCondition) {
    constexpr std::size_t MB = 1 << 20;
    std::uint64_t seed = 7;
    for (const auto& c : transfer_cases) {
        SCOPED_TRACE(c.ch.name);
        ax25::link_params p;
        p.v22 = c.v22;
        p.maxframe = c.k;
        p.paclen = c.paclen;
        link_pair lp(c.ch, p, p, ++seed);
        lp.own[0].out = pattern_bytes(MB, seed * 2);
        lp.own[1].out = pattern_bytes(MB, seed * 2 + 1);

        ASSERT_TRUE(lp.connect());
        EXPECT_EQ(lp.a.mod128(), c.v22);
        EXPECT_EQ(lp.b.mod128(), c.v22);
        ASSERT_TRUE(lp.run_until([&] { return lp.transferred(); }, 24 * 3600 * 1000ull))
            << "sent " << lp.own[0].written << "/" << lp.own[1].written << " received "
            << lp.own[1].in.size() << "/" << lp.own[0].in.size() << " states "
            << lp.a.link_state_code() << "/" << lp.b.link_state_code() << " " << lp.a.reason()
            << "/" << lp.b.reason() << " " << lasttrace();
        EXPECT_TRUE(lp.own[1].in == lp.own[0].out);
        EXPECT_TRUE(lp.own[0].in == lp.own[1].out);
        EXPECT_EQ(lp.offered_new[0] + lp.offered_new[1], 0);

        lp.a.disconnect();
        ASSERT_TRUE(lp.run_until([&] { return lp.a.finished() && lp.b.finished(); }, 3600000));
        EXPECT_EQ(lp.a.link_state_code(), 1);
        EXPECT_EQ(lp.b.link_state_code(), 1);
        EXPECT_STREQ(lp.a.reason(), "disconnected");
        EXPECT_STREQ(lp.b.reason(), "disconnected");

        for (const auto& l : lp.ch.log) {          // no I frame longer than N1
            if (l.type == ax25::ftype::I) { ASSERT_LE(l.len, std::size_t(c.paclen)); }
        }
    }
}

// The window is k: with a peer that never acknowledges, exactly k I frames
// go out before the sender stops and polls.
TEST_F(AxLinkTransfer, NeverMoreThanKFramesOutstanding) {
    for (const int k : {1, 4, 7}) {
        SCOPED_TRACE(k);
        ax25::link_params p;
        p.maxframe = k;
        link_pair lp({}, p, p);
        ASSERT_TRUE(lp.connect());
        lp.own[0].out = pattern_bytes(20 * 256, 3);
        lp.own[1].reading = false;
        lp.ch.dead = true;       // nothing arrives: no acknowledgement ever
        lp.step(platform::mono_ms() + 1);
        EXPECT_EQ(lp.ch.count(0, ax25::ftype::I), k);
    }
}

// A path of digipeaters scales the first T1; samples then bring it to the
// measured round trip.
TEST_F(AxLinkTransfer, T1StartsScaledByPathAndFollowsTheRoundTrip) {
    ax25::link_params p;
    p.frack = 3000;
    link_pair lp({.ndigi = 2, .baud = 9600}, p, p);
    EXPECT_EQ(lp.a.t1_value(), 3000 * 5);
    ASSERT_TRUE(lp.connect());
    lp.own[0].out = pattern_bytes(64 * 1024, 4);
    ASSERT_TRUE(lp.run_until([&] { return lp.transferred(); }, 3600000));
    // Round trip: four 256-byte frames out through three hops and the peer's T2.
    EXPECT_LT(lp.a.t1_value(), 3000 * 5);
    EXPECT_GT(lp.a.t1_value(), 2 * 1000);
    EXPECT_EQ(lp.a.stats().i_resent, 0u);
}

} // namespace
} // namespace vm::test
