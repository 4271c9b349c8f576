// The call hash and what happens when two calls share a slot.
#include "userdb_fixture.h"

#include <string>
#include <utility>

namespace vm {
namespace {

// The CRC read as polynomial arithmetic: the message bits followed by 16 zero
// bits, divided by x^16 + 0xA097 over GF(2); the remainder is the hash.
std::uint16_t by_division(const std::string& call) {
    std::string bits;
    for (unsigned char c : call)
        for (int b = 7; b >= 0; --b) bits += char('0' + ((c >> b) & 1));
    bits += std::string(16, '0');
    const std::string poly = "1" + [] {
        std::string p;
        for (int b = 15; b >= 0; --b) p += char('0' + ((0xA097 >> b) & 1));
        return p;
    }();
    for (std::size_t i = 0; i + 16 < bits.size(); ++i)
        if (bits[i] == '1')
            for (std::size_t j = 0; j < poly.size(); ++j) bits[i + j] = bits[i + j] == poly[j] ? '0' : '1';
    std::uint16_t r = 0;
    for (std::size_t i = bits.size() - 16; i < bits.size(); ++i) r = std::uint16_t(r << 1 | (bits[i] - '0'));
    return r;
}

struct hash_case { const char* call; std::uint16_t hash; };
const hash_case hash_cases[] = {
    // 'A' = 0100 0001: 0000 → A097 → E1B9 → 63E5 → C7CA → 2F03 → 5E06 → 1C9B
    {"A", 0x1C9B},
    {"", 0x0000},          // no bits: the initial value, no final inversion
    {"DB0ABC", 0xC967},
    {"DUMMY", 0xDB50},
    {"DL1XYZ", 0xA48D},
};

TEST(CallHash, HandComputedValues) {
    for (const auto& c : hash_cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(callhash(c.call), c.hash);
        EXPECT_EQ(by_division(c.call), c.hash);
    }
}

TEST(CallHash, AgreesWithPolynomialDivision) {
    for (const char* call : {"DB0XYZ", "G4ABC", "OE1AAA", "3DA0RS", "K1A", "ZZ9ZZZ"}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(callhash(call), by_division(call));
    }
}

// Two valid calls with the same hash, found by trying calls in order.
std::pair<std::string, std::string> colliding_calls() {
    static std::uint32_t seen[65536] = {};
    std::fill(std::begin(seen), std::end(seen), 0);
    std::string names[65536];
    for (int n = 0; n < 26 * 26 * 26 * 10; ++n) {
        std::string call = "DB";
        call += char('0' + n % 10);
        call += char('A' + n / 10 % 26);
        call += char('A' + n / 260 % 26);
        call += char('A' + n / 6760 % 26);
        const std::uint16_t h = callhash(call.c_str());
        if (seen[h]) return {names[h], call};
        seen[h] = 1;
        names[h] = call;
    }
    return {};
}

using namespace test;

TEST_F(UserDbTest, BothCallsOfACollisionAreFoundAndTheNewerComesFirst) {
    const auto [first, second] = colliding_calls();
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(callhash(first.c_str()), callhash(second.c_str()));
    in_task([&] {
        ASSERT_EQ(userinit(), 1);
        user_t a{}, b{};
        ASSERT_EQ(loaduser(first.c_str(), &a, 1), 1);
        ASSERT_EQ(loaduser(second.c_str(), &b, 1), 1);
        EXPECT_EQ(slot(callhash(first.c_str())), b.recno);   // newest at the head
        EXPECT_EQ(b.next, a.recno);
        EXPECT_EQ(a.next, 0u);
        clearusercache();
        user_t again{};
        EXPECT_EQ(loaduser(first.c_str(), &again, 0), 1);
        EXPECT_EQ(again.recno, a.recno);
        clearusercache();
        EXPECT_EQ(loaduser(second.c_str(), &again, 0), 1);
        EXPECT_EQ(again.recno, b.recno);
    });
}

TEST_F(UserDbTest, ChainWithALoopStopsAndTheCallIsNotCreated) {
    in_task([] {
        ASSERT_EQ(userinit(), 1);
        user_t a{};
        ASSERT_EQ(loaduser("DB1AAA", &a, 1), 1);
        a.next = a.recno;                      // a chain that points to itself
        saveuser(&a);
        clearusercache();
    });
    // Let the slot of another call lead into that chain.
    std::string h = file("userh2.vmr");
    const std::size_t at = std::size_t(callhash("DB2BBB")) * 4;
    h[at] = 1;
    write_file("userh2.vmr", h);
    const long before = records();
    in_task([] {
        user_t u{};
        u.recno = 77;
        EXPECT_EQ(loaduser("DB2BBB", &u, 1), 0);
        EXPECT_EQ(u.recno, 0u);
    });
    EXPECT_EQ(records(), before);
    EXPECT_NE(traces().find("loop 00000001"), std::string::npos);
}

TEST_F(UserDbTest, ChainToAMissingRecordIsAReadError) {
    in_task([] { ASSERT_EQ(userinit(), 1); });
    std::string h = file("userh2.vmr");
    h[std::size_t(callhash("DB2BBB")) * 4 + 1] = 1;     // record 256: beyond the end
    write_file("userh2.vmr", h);
    in_task([] {
        user_t u{};
        EXPECT_EQ(loaduser("DB2BBB", &u, 1), 0);
    });
    EXPECT_EQ(records(), 1);
    EXPECT_NE(traces().find("read 00000100"), std::string::npos);
}

} // namespace
} // namespace vm
