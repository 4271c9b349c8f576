// The R: header of a message from a configured partner: a loop through this
// box, the BID, sender, recipient and address of the first body lines
// compared with the message (mismatches go to "swap.vmr" and shorten a
// bulletin's lifetime), the lifetime of the originating box, the routing
// lines and the sender's home BBS and name.
#include "store/test_writetext_fixture.h"

namespace vm::test {
namespace {

// Feeds messages with R: lines to the body receiver as if a partner had forwarded them, then
// checks what was kept, what went to "swap.vmr" and what was learned from the header. forwarded()
// fills the session with the expected sender, recipient, address and BID, and receive_body() then
// runs the reception and copies the results out. The session has to be filled before each
// reception, because a mismatch changes its lifetime. Code inside in_session() takes no captures,
// so results travel through static variables and are compared after the session has ended.
const std::string own = "R:260101/0000z @:DB0BOX.#BAY.DEU.EU\n";
const std::string via = "R:260101/0000z @:DB0MID.#BAY.DEU.EU\n";
const std::string origin = "R:251231/2359z @:DB0ORG.#BAY.DEU.EU $:RBID000001 LT:030\n";

struct header_case {
    const char* name;
    const char* partner;              // the session's call
    const char* to;
    std::string input;
    // Read back from msgsize: a dropped message ends with size 0.
    bool kept;
    const char* swap;                 // the "swap.vmr" text, or null for none
};

// The first three rows share the lines via, own and origin; only the bulletin from a foreign
// partner is dropped, not the personal message or the one this box sends itself. A mismatch still
// keeps the bulletin but writes one swap line. "de DL9ZZZ-3" is reported as DL9ZZZ, so the SSID
// does not take part. Personal messages and bodies without a from line give no swap line.
const header_case header_cases[] = {
    {"a bulletin that passed this box", "DB0ABC", "ALL", via + own + origin + "From: DL1ABC\nTo: ALL @ WW\nx\n\x1a",
     false, nullptr},
    {"a personal message that passed this box", "DB0ABC", "DL2XYZ",
     via + own + origin + "From: DL1ABC\nTo: DL2XYZ\nx\n\x1a", true, nullptr},
    {"the box sends to itself", "DB0BOX", "ALL", via + own + origin + "From: DL1ABC\nTo: ALL @ WW\nx\n\x1a", true,
     nullptr},
    {"an own address without z", "DB0ABC", "ALL",
     "R:260101/0000 @:DB0BOX.#BAY.DEU.EU\n" + origin + "From: DL1ABC\nTo: ALL @ WW\nx\n\x1a", true, nullptr},
    {"a matching header", "DB0ABC", "ALL", via + origin + "From: DL1ABC @ DB0ORG\nTo:   ALL @ WW\nx\n\x1a", true,
     nullptr},
    {"another BID", "DB0ABC", "ALL",
     via + "R:251231/2359z @:DB0ORG.#BAY.DEU.EU $:OTHER00001\nFrom: DL1ABC\nTo: ALL @ WW\nx\n\x1a", true,
     "DL1ABC>ALL     @WW~DB0ABC $RBID000001->OTHER00001"},
    {"another sender", "DB0ABC", "ALL", via + origin + "de DL9ZZZ-3 @ DB0ORG to ALL @ WW\nx\n\x1a", true,
     "DL1ABC>ALL     @WW~DB0ABC $RBID000001   from: DL9ZZZ"},
    {"another sender of a personal message", "DB0ABC", "DL2XYZ", via + origin + "de DL9ZZZ\nTo: DL7777\nx\n\x1a",
     true, nullptr},
    {"another recipient", "DB0ABC", "ALL", via + origin + "fm DL1ABC\nto: BLA @ WW\nx\n\x1a", true,
     "DL1ABC>ALL     @WW~DB0ABC $RBID000001   to: BLA"},
    {"another address", "DB0ABC", "ALL", via + origin + "From: DL1ABC\nTo: ALL @ EU\nx\n\x1a", true,
     "DL1ABC>ALL     @WW~DB0ABC $RBID000001   @: EU"},
    {"no recipient", "DB0ABC", "ALL", via + origin + "From: DL1ABC\nHello all\nx\n\x1a", true,
     "DL1ABC>ALL     @WW~DB0ABC $RBID000001   from: DL1ABC to: not found"},
    {"no from line", "DB0ABC", "ALL", via + origin + "Hello all\nx\n\x1a", true, nullptr},
};

class WritetextHeader : public AcceptTest {
protected:
    static void forwarded(const char* partner, const char* to)
    {
        session_t* s = cursession();
        sender(1, partner);
        // The length stands in for the type: "DL2XYZ" has 6 characters and becomes 'P', "ALL" has
        // 3 and becomes 'B'. A new row with a six-letter board name would wrongly run as a
        // personal message.
        s->msgtype = std::strlen(to) == 6 ? 'P' : 'B';
        s->userboard = s->msgtype == 'P';
        std::strcpy(s->to, to);
        std::strcpy(s->from, "DL1ABC");
        std::strcpy(s->at, s->userboard ? "" : "WW");
        std::strcpy(s->tilde, "DB0ABC");
        std::strcpy(s->bid, "RBID000001");
        s->boardlife = 30;
        // Starts at 0 so that a lifetime of 30 after the reception can only come from LT:030 in
        // the origin line, not from the board's 30.
        s->lifetime = 0;
    }
};

TEST_F(WritetextHeader, LoopsAndMismatches) {
    static std::vector<body_t> got;
    static std::vector<std::string> swaps;
    got.clear();
    swaps.clear();
    in_session([] {
        for (const header_case& c : header_cases) {
            // Removed before each row, otherwise the swap line of an earlier mismatch would be
            // taken for this row's result.
            std::filesystem::remove("trace/swap.vmr");
            forwarded(c.partner, c.to);
            got.push_back(receive_body(c.input));
            swaps.push_back(file("trace/swap.vmr"));
        }
    });
    ASSERT_EQ(got.size(), std::size(header_cases));
    for (std::size_t i = 0; i < got.size(); ++i) {
        const header_case& c = header_cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(got[i].msgsize != 0, c.kept);
        if (c.swap) {
            EXPECT_NE(swaps[i].find(std::string(c.swap) + "\r\n"), std::string::npos) << swaps[i];
            EXPECT_EQ(got[i].boardlife, par.defswaplf);
        } else {
            EXPECT_EQ(swaps[i], "");
            EXPECT_EQ(got[i].boardlife, 30);
        }
    }
    EXPECT_NE(traced().find("loop DL1ABC>ALL@WW $RBID000001"), std::string::npos) << traced();
}

TEST_F(WritetextHeader, TheBodyCountsFromTheFirstLineAfterTheHeader) {
    static body_t b;
    static std::vector<std::tuple<std::string, int, int>> routes;
    routes.clear();
    in_session([] {
        accept_hooks.update_hadr = [](const char* rline, int hops, int origin) {
            routes.emplace_back(rline, hops, origin);
        };
        forwarded("DB0ABC", "ALL");
        b = receive_body(via + origin + "From: DL1ABC (Hans Muster)\nTo: ALL @ WW\nline\n\x1a");
    });
    EXPECT_EQ(b.text, via + origin + "From: DL1ABC (Hans Muster)\nTo: ALL @ WW\nline\n");
    EXPECT_EQ(b.pcfield, 3);
    // The two R: lines do not count. What counts is "From: DL1ABC (Hans Muster)" with 26
    // characters, "To: ALL @ WW" with 12 and "line" with 4, each plus one for its line end: 27 +
    // 13 + 5 = 45.
    EXPECT_EQ(b.msgsize, 27 + 13 + 5);
    EXPECT_EQ(b.lifetime, 30);
    ASSERT_EQ(routes.size(), 2u);
    // The hook gets each R: line without its line end, numbered from 0 in the order received; the
    // origin flag is set just for the last one, where the message was written.
    EXPECT_EQ(routes[0], std::make_tuple(via.substr(0, via.size() - 1), 0, 0));
    EXPECT_EQ(routes[1], std::make_tuple(origin.substr(0, origin.size() - 1), 1, 1));
    user_t u{};
    ASSERT_EQ(stored("DL1ABC", u), 1);
    EXPECT_STREQ(u.name, "Hans Muster");
    // The home BBS is the address in the last R: line, DB0ORG, not that of the relay DB0MID above
    // it.
    EXPECT_STREQ(u.mybbs, "DB0ORG.#BAY.DEU.EU");
}

} // namespace
} // namespace vm::test
