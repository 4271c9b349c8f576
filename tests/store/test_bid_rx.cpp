// The receiving slots: a BID that another session is receiving right now
// counts as known to every other session until that session clears it.
#include "store/bid.h"

#include "commands/session.h"
#include "config/params.h"
#include "kernel/kernel_fixture.h"
#include "kernel/task.h"

#include <cstring>
#include <string>
#include <vector>

namespace vm {
namespace {

class BidSlots : public test::KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        par = params_t{};
        bidinit(1);
        log().clear();
    }
    void TearDown() override
    {
        par = params_t{};
        KernelTest::TearDown();
    }
    static std::vector<std::string>& log()
    {
        static std::vector<std::string> l;
        return l;
    }
    static void note(const char* who, const char* bid)
    {
        log().push_back(std::string(who) + " " + bid + " " + std::to_string(bidknown(bid)) +
                        std::to_string(bid_rxheld(bid)));
    }
};

// Session A receives "abc123" in slot 2 from t=0 to t=10 s.
void receiver(char*)
{
    bid_rxset(2, "abc123");
    EXPECT_STREQ(cursession()->rxbids[2], "ABC123");
    wdelay(10000);
    bid_rxclear(2);
    wdelay(10000);
}

TEST_F(BidSlots, AnotherSessionsBidCountsAsKnownWhileItIsReceived)
{
    run([](char*) {
        newprocess(TF_SESSION, 0, receiver, "");
        wdelay(1000);
        note("B", "ABC123");        // A receives it: known to B
        note("B", "abc123");
        note("B", "ABC12");         // a part is another BID
        wdelay(15000);
        note("B", "ABC123");        // A is done with it
    }, TF_SESSION);
    const std::vector<std::string> want = {"B ABC123 21", "B abc123 21", "B ABC12 00",
                                           "B ABC123 00"};
    EXPECT_EQ(log(), want);
}

TEST_F(BidSlots, OwnSlotsAreBeingReceivedButNotKnownToTheSessionItself)
{
    run([](char*) {
        bid_rxset(0, "OWN1");
        note("A", "OWN1");
        EXPECT_EQ(bid_rxheld("OWN1", 1), 0);
        bid_rxset(4, "OWN2");
        bid_rxclear(-1);
        note("A", "OWN2");
    }, TF_SESSION);
    const std::vector<std::string> want = {"A OWN1 01", "A OWN2 00"};
    EXPECT_EQ(log(), want);
}

TEST_F(BidSlots, StoredBidIsKnownBeforeBeingReceived)
{
    ASSERT_EQ(bidrein("STORED1", "B/X"), 1);
    run([](char*) {
        newprocess(TF_SESSION, 0, [](char*) {
            bid_rxset(1, "STORED1");
            wdelay(5000);
        }, "");
        wdelay(1000);
        note("B", "STORED1");
    }, TF_SESSION);
    EXPECT_EQ(log(), std::vector<std::string>{"B STORED1 11"});
}

struct slot_case {
    int slot;
    const char* bid;
    const char* held;
};

TEST_F(BidSlots, SlotsOutsideTheFiveChangeNothing)
{
    static const slot_case cases[] = {
        {-1, "NEG", ""},
        {5, "FIVE", ""},
        {4, "ABCDEFGHIJKLMN", "ABCDEFGHIJKL"},   // cut to a BID's length
        {0, "", ""},
    };
    run([](char*) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.bid);
            bid_rxclear(-1);
            bid_rxset(c.slot, c.bid);
            std::string all;
            for (const auto& s : cursession()->rxbids) all += s;
            EXPECT_EQ(all, c.held);
        }
        EXPECT_EQ(bid_rxheld(""), 0);          // an empty BID is never being received
    }, TF_SESSION);
}

} // namespace
} // namespace vm
