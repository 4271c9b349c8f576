// XID: the parameter field both ways, the answer honouring the peer's
// values; TEST echoed; UI passed up.
#include "ax25_channel.h"
#include "kernel/kernel_fixture.h"

#include <gtest/gtest.h>

namespace vm::test {
namespace {

using ax25::ftype;

const std::vector<std::uint8_t> xid_golden = {
    /* FI, GI */           0x82, 0x80,
    /* group length */     0x00, 0x17,
    /* classes */          0x02, 0x02, 0x00, 0x21,       // balanced, half duplex
    /* HDLC functions */   0x03, 0x03, 0x86, 0xA8, 0x02, // REJ SREJ ext.addr mod128 TEST FCS16 sync
    /* I field Rx */       0x06, 0x02, 0x04, 0x00,       // 1024 bits: 128 bytes
    /* window Rx */        0x08, 0x01, 0x02,
    /* ack timer */        0x09, 0x02, 0x10, 0x00,       // 4096 ms
    /* retries */          0x0A, 0x01, 0x03,
};

TEST(AxLinkXid, DecodesTheParameterGroup) {
    ax25::xid_params p;
    ASSERT_EQ(ax25::xid_decode(xid_golden, p), 0);
    EXPECT_EQ(p.classes, ax25::XID_BALANCED | ax25::XID_HALF_DUPLEX);
    EXPECT_EQ(p.hdlc, ax25::XID_REJ | ax25::XID_SREJ | ax25::XID_EXTADDR | ax25::XID_MOD128
                          | ax25::XID_TEST | ax25::XID_FCS16 | ax25::XID_SYNC_TX);
    EXPECT_EQ(p.n1_rx_bits, 1024u);
    EXPECT_EQ(p.k_rx, 2u);
    EXPECT_EQ(p.t1_ms, 4096u);
    EXPECT_EQ(p.n2, 3u);
    EXPECT_EQ(ax25::xid_encode(p), xid_golden);
}

struct xid_bad_case {
    const char* name;
    std::vector<std::uint8_t> bytes;
};
const xid_bad_case xid_bad[] = {
    {"empty", {}},
    {"short", {0x82, 0x80, 0x00}},
    {"format", {0x83, 0x80, 0x00, 0x00}},
    {"group", {0x82, 0x81, 0x00, 0x00}},
    {"group past end", {0x82, 0x80, 0x00, 0x05, 0x08, 0x01, 0x02}},
    {"value past group", {0x82, 0x80, 0x00, 0x03, 0x08, 0x02, 0x02}},
    {"lone PI", {0x82, 0x80, 0x00, 0x01, 0x08}},
};

TEST(AxLinkXid, RejectsBrokenFieldsAndLeavesTheResult) {
    for (const auto& c : xid_bad) {
        SCOPED_TRACE(c.name);
        ax25::xid_params p;
        p.k_rx = 99;
        EXPECT_EQ(ax25::xid_decode(c.bytes, p), -1);
        EXPECT_EQ(p.k_rx, 99u);
    }
}

class AxLinkXidMachine : public KernelTest {};

TEST_F(AxLinkXidMachine, XidIsAnsweredWithTheValuesThePeerAllows) {
    ax25::link_params p;
    p.paclen = 256;
    p.maxframe = 7;
    p.retries = 10;
    probe pr(p);
    pr.give(ftype::XID, true, true, 0, 0, xid_golden);
    ASSERT_EQ(pr.sent.size(), 1u);
    const auto& r = pr.sent[0];
    EXPECT_EQ(r.type, ftype::XID);
    EXPECT_FALSE(r.command);
    EXPECT_TRUE(r.pf);
    ax25::xid_params ours;
    ASSERT_EQ(ax25::xid_decode(r.info, ours), 0);
    EXPECT_EQ(ours.n1_rx_bits, 1024u);            // the peer's 128 bytes
    EXPECT_EQ(ours.k_rx, 2u);                     // the peer's window
    EXPECT_EQ(ours.n2, 10u);                      // ours, the more patient
    EXPECT_NE(ours.hdlc & ax25::XID_MOD128, 0u);
    EXPECT_NE(ours.hdlc & ax25::XID_REJ, 0u);
    EXPECT_GE(ours.t1_ms, 4096u);

    pr.give(ftype::SABME, true, true);
    ASSERT_EQ(pr.l.accept(), 0);
    EXPECT_TRUE(pr.l.mod128());
    pr.sent.clear();
    pr.write(1000);
    ASSERT_EQ(pr.count(ftype::I), 2);             // window 2, frames of 128
    EXPECT_EQ(pr.sent[0].info.size(), 128u);
}

TEST_F(AxLinkXidMachine, EmptyXidGetsOurParameters) {
    probe pr;
    pr.give(ftype::XID, true, false);
    ASSERT_EQ(pr.sent.size(), 1u);
    ax25::xid_params ours;
    ASSERT_EQ(ax25::xid_decode(pr.sent[0].info, ours), 0);
    EXPECT_EQ(ours.n1_rx_bits, 256u * 8);
    EXPECT_EQ(ours.k_rx, 4u);
    EXPECT_NE(ours.hdlc & ax25::XID_MOD8, 0u);
}

TEST_F(AxLinkXidMachine, TestIsEchoedAndUiPassedUp) {
    probe pr;
    std::vector<std::uint8_t> got;
    pr.l.set_ui_handler([&](const ax25::frame& f) { got = f.info; });
    pr.give(ftype::TEST, true, true, 0, 0, {1, 2, 3});
    ASSERT_EQ(pr.sent.size(), 1u);
    EXPECT_EQ(pr.sent[0].type, ftype::TEST);
    EXPECT_FALSE(pr.sent[0].command);
    EXPECT_EQ(pr.sent[0].info, (std::vector<std::uint8_t>{1, 2, 3}));
    pr.give(ftype::UI, true, false, 0, 0, {'b', 'e', 'a', 'c', 'o', 'n'});
    EXPECT_EQ(got, (std::vector<std::uint8_t>{'b', 'e', 'a', 'c', 'o', 'n'}));
    EXPECT_EQ(pr.sent.size(), 1u);
    pr.give(ftype::UI, true, true, 0, 0, {'?'});  // polled UI to a disconnected link
    ASSERT_EQ(pr.sent.size(), 2u);
    EXPECT_EQ(pr.sent[1].type, ftype::DM);
    EXPECT_TRUE(pr.sent[1].pf);
}

// A peer that lowers N1 by XID while frames are out: those go again as they
// were first sent (the peer may hold some of them already); new data is cut
// to the new N1.
TEST_F(AxLinkXidMachine, LoweredN1CutsNewFramesAndResendsOldOnesAsSent) {
    probe pr;
    pr.accepted();
    pr.write(300);
    ASSERT_EQ(pr.count(ftype::I), 2);
    const std::vector<std::uint8_t> first = pr.sent[0].info;
    ASSERT_EQ(first.size(), 256u);
    pr.give(ftype::XID, true, true, 0, 0, {0x82, 0x80, 0x00, 0x04, 0x06, 0x02, 0x00, 0x80});  // 16 bytes
    pr.sent.clear();
    pr.give(ftype::REJ, false, false, 0);
    ASSERT_GE(pr.count(ftype::I), 1);
    EXPECT_EQ(pr.sent[0].ns, 0);
    EXPECT_EQ(pr.sent[0].info, first);
    pr.give(ftype::RR, false, false, 2);
    pr.sent.clear();
    pr.write(40);
    ASSERT_EQ(pr.count(ftype::I), 3);
    for (const auto& f : pr.sent) EXPECT_LE(f.info.size(), 16u);
}

} // namespace
} // namespace vm::test
