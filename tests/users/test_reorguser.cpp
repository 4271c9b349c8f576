// Reorganisation: the validation rules, compaction, the ".bak" copies, and
// that "users4.vmr" is there at every moment.
#include "userdb_fixture.h"

#include "kernel/box.h"
#include "kernel/systime.h"
#include "platform/clock.h"

#include <unistd.h>

namespace vm {
namespace {

using namespace test;

// The tests build a user file, run reorguser inside a task and then read the files back, often
// byte by byte. Rule cases damage one encoded record at fixed offsets and check whether it is
// dropped, repaired or kept. Other tests run a second task beside the reorganisation, which gets
// its turn when reorguser yields. Those tasks share static variables with the test because their
// functions cannot capture. A run that fails or is stopped must return 0, leave users4.vmr as it
// was and remove its temporary files.
constexpr std::int32_t DAY = 86400;

// Gives a record that passes every rule. The name matters, because only nameless records can be
// purged.
user_t person(const char* call) {
    user_t u{};
    userdefaults(call, &u);
    std::strcpy(u.name, "Name");
    return u;
}

enum class outcome { kept, dropped };

// damage changes the encoded bytes, so it can produce states that a normal save might not. check
// may be null and is called only for records that are kept.
struct reorg_case {
    const char* what;
    std::function<void(rawrec&, std::int32_t now)> damage;
    int purge;
    outcome result;
    std::function<void(const user_t&)> check;
};

// Copies exactly n bytes and adds no terminator. A caller that wants one must count it in n, as
// with the 19 bytes for the 18 characters of DB0XYZ.#BAY.DEU.EU.
void put_text(rawrec& r, int offset, const char* bytes, int n) { std::memcpy(r.data() + offset, bytes, std::size_t(n)); }
void put_le32(rawrec& r, int offset, std::int32_t v) {
    // Lowest byte first. The cast to unsigned keeps the shift well defined for negative values.
    for (int i = 0; i < 4; ++i) r[std::size_t(offset + i)] = std::uint8_t(std::uint32_t(v) >> (8 * i));
}

// Offsets used here: call 0, name 7, home BBS 64, its confirmed flag 104, its time 105, helplevel
// 292, ttypw 410. The call has 7 bytes, so 7 characters leave no room for the terminator; the 15
// bytes of the name hold 14 characters.
const reorg_case reorg_cases[] = {
    {"sound record", [](rawrec&, std::int32_t) {}, 0, outcome::kept, nullptr},
    {"empty call", [](rawrec& r, std::int32_t) { r[0] = 0; }, 0, outcome::dropped, nullptr},
    {"call of 7 characters", [](rawrec& r, std::int32_t) { put_text(r, 0, "DB1ABCD", 7); }, 0,
     outcome::dropped, nullptr},
    {"invalid call", [](rawrec& r, std::int32_t) { put_text(r, 0, "1ABC\0\0", 6); }, 0,
     outcome::dropped, nullptr},
    {"ttypw of 9 characters", [](rawrec& r, std::int32_t) { put_text(r, 410, "123456789", 9); }, 0,
     outcome::dropped, nullptr},
    {"lower-case call", [](rawrec& r, std::int32_t) { put_text(r, 0, "db1abc", 6); }, 0, outcome::kept,
     [](const user_t& u) { EXPECT_STREQ(u.call, "DB1ABC"); }},
    {"home BBS time 30 days ahead",
     [](rawrec& r, std::int32_t now) {
         put_text(r, 64, "DB0XYZ.#BAY.DEU.EU", 19);
         // A home BBS time this far in the future is not believed, and both the time and the BBS
         // are cleared. The record itself stays.
         put_le32(r, 105, now + 30 * DAY);
     },
     0, outcome::kept,
     [](const user_t& u) {
         EXPECT_EQ(u.mybbs[0], 0);
         EXPECT_EQ(u.mybbstime, 0);
     }},
    {"invalid home BBS",
     [](rawrec& r, std::int32_t) {
         put_text(r, 64, "X", 2);
         // The confirmed flag must fall together with the invalid BBS name.
         r[104] = 1;
     },
     0, outcome::kept,
     [](const user_t& u) {
         EXPECT_EQ(u.mybbs[0], 0);
         EXPECT_EQ(u.mybbsok, 0);
     }},
    {"helplevel out of range is kept as it is", [](rawrec& r, std::int32_t) { r[292] = 7; }, 0,
     outcome::kept, [](const user_t& u) { EXPECT_EQ(u.helplevel, 7); }},
    {"unterminated name is cut", [](rawrec& r, std::int32_t) { std::memset(r.data() + 7, 'n', 15); }, 0,
     outcome::kept, [](const user_t& u) { EXPECT_EQ(std::strlen(u.name), 14u); }},
    {"nameless, unconfirmed home BBS older than keep days",
     [](rawrec& r, std::int32_t now) {
         r[7] = 0;
         // One day past the limit of 180 days, while the case with 179 days lies just inside it.
         put_le32(r, 105, now - 181 * DAY);
     },
     1, outcome::dropped, nullptr},
    {"the same without purge",
     [](rawrec& r, std::int32_t now) {
         r[7] = 0;
         put_le32(r, 105, now - 181 * DAY);
     },
     0, outcome::kept, nullptr},
    {"nameless, unconfirmed home BBS younger than keep days",
     [](rawrec& r, std::int32_t now) {
         r[7] = 0;
         put_le32(r, 105, now - 179 * DAY);
     },
     1, outcome::kept, nullptr},
    {"nameless, confirmed home BBS older than keep days only",
     [](rawrec& r, std::int32_t now) {
         r[7] = 0;
         r[104] = 1;
         put_le32(r, 105, now - 300 * DAY);
     },
     1, outcome::kept, nullptr},
    {"nameless, confirmed home BBS older than twice the keep days",
     [](rawrec& r, std::int32_t now) {
         r[7] = 0;
         r[104] = 1;
         // A confirmed home BBS doubles the limit to 2 × 180 = 360 days, so 361 is dropped and the
         // 300 of the case before is kept.
         put_le32(r, 105, now - 361 * DAY);
     },
     1, outcome::dropped, nullptr},
    {"named record is never purged",
     [](rawrec& r, std::int32_t now) { put_le32(r, 105, now - 1000 * DAY); }, 1, outcome::kept, nullptr},
};

// Record 0, then the damaged record 1, then a sound neighbour.
void write_users(const rawrec& damaged) {
    std::string data;
    user_t dummy{};
    userdefaults("DUMMY", &dummy);
    UserDbTest::append_raw(data, UserDbTest::encoded(dummy));
    UserDbTest::append_raw(data, damaged);
    // The neighbour shows that dropping or repairing record 1 does no harm to the record behind
    // it.
    user_t next = person("DL9ZZZ");
    UserDbTest::append_raw(data, UserDbTest::encoded(next));
    UserDbTest::write_file("users4.vmr", data);
}

TEST_F(UserDbTest, ReorganisationAppliesTheValidationRules) {
    // The limit is max(2 × 60, 180) = 180 days, on which the ages in the table are built.
    par.userlife = 60;                 // keep days: 2 × 60 is below the floor of 180
    for (const reorg_case& c : reorg_cases) {
        SCOPED_TRACE(c.what);
        in_task([] { ASSERT_EQ(userinit(), 1); });
        const std::int32_t now = systime();
        rawrec r = encoded(person("DB1ABC"));
        c.damage(r, now);
        write_users(r);
        int rc = 0;
        const int purge = c.purge;
        in_task([&] { rc = reorguser(purge); });
        ASSERT_EQ(rc, 1);
        // Record 0, the damaged record and the neighbour make 3; without the damaged one 2 remain.
        const long expected = c.result == outcome::kept ? 3 : 2;
        ASSERT_EQ(records(), expected);
        // The neighbour is last in both outcomes. After a drop it has moved up from slot 2 to slot
        // 1.
        EXPECT_STREQ(user_at("users4.vmr", records() - 1).call, "DL9ZZZ");
        if (c.result == outcome::kept) {
            const user_t u = user_at("users4.vmr", 1);
            EXPECT_EQ(u.recno, 1u);
            if (c.check) c.check(u);
        }
    }
}

TEST_F(UserDbTest, ReorganisationCleansAndCompacts) {
    in_task([] { ASSERT_EQ(userinit(), 1); });
    std::string data;
    user_t dummy{};
    userdefaults("DUMMY", &dummy);
    std::strcpy(dummy.name, "stale");
    append_raw(data, encoded(dummy));
    rawrec a = encoded(person("DB1AAA"));
    put_text(a, 7, "Al\0garbage", 10);            // stale bytes behind the name
    // 540 + 88 = 628, the end of the record.
    std::memset(a.data() + 540, 0x77, 88);        // reserved bytes in use
    append_raw(data, a);
    rawrec gone = encoded(person("DB1BBB"));
    gone[0] = 0;
    append_raw(data, gone);
    append_raw(data, encoded(person("DB1CCC")));
    // This copy has the name Name and the first one has Al, which makes it visible below which of
    // the two survived.
    append_raw(data, encoded(person("DB1AAA")));  // a second record of the same call
    write_file("users4.vmr", data);
    in_task([] { ASSERT_EQ(reorguser(0), 1); });

    ASSERT_EQ(records(), 3);
    EXPECT_STREQ(user_at("users4.vmr", 0).call, "DUMMY");
    EXPECT_EQ(user_at("users4.vmr", 0).name[0], 0);   // defaults applied again
    const rawrec first = record_at("users4.vmr", 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(first.data()), "DB1AAA");
    // The name takes bytes 7 to 21, and Al with its terminator ends at 9. Zeros from 10 on prove
    // that the stale text is gone and that the first DB1AAA was kept, since Name would put an e at
    // byte 10.
    for (int i = 10; i < 22; ++i) EXPECT_EQ(first[std::size_t(i)], 0) << i;
    for (int i = 540; i < 628; ++i) EXPECT_EQ(first[std::size_t(i)], 0) << i;
    EXPECT_STREQ(user_at("users4.vmr", 2).call, "DB1CCC");
    EXPECT_EQ(user_at("users4.vmr", 2).recno, 2u);
    EXPECT_NE(traces().find("double DB1AAA"), std::string::npos);
    // Five records went in: record 0 is not counted, two users remain, and the duplicate and the
    // emptied record make up the one error and the one deletion.
    EXPECT_NE(traces().find("2 user, 1 errors, 1 deleted"), std::string::npos);
    in_task([] {
        for (const char* call : {"DB1AAA", "DB1CCC"}) {
            // Makes the lookup go to the reorganised files instead of a record still held in
            // memory.
            clearusercache();
            user_t u{};
            EXPECT_EQ(loaduser(call, &u, 0), 1) << call;
        }
        user_t u{};
        EXPECT_EQ(loaduser("DB1BBB", &u, 0), 0);
    });
}

TEST_F(UserDbTest, ReorganisationKeepsBakCopiesPrivate) {
    in_task([] {
        ASSERT_EQ(userinit(), 1);
        user_t u{};
        ASSERT_EQ(loaduser("DB1AAA", &u, 1), 1);
        std::strcpy(u.password, "secret");
        saveuser(&u);
    });
    const std::string before = file("users4.vmr");
    const std::string hashbefore = file("userh2.vmr");
    in_task([] { ASSERT_EQ(reorguser(0), 1); });
    EXPECT_EQ(file("users4.bak"), before);
    EXPECT_EQ(file("userh2.bak"), hashbefore);
    EXPECT_EQ(mode_of("users4.vmr"), 0600u);
    // The copy is byte for byte the old file, passwords included, so it needs the same restricted
    // mode.
    EXPECT_EQ(mode_of("users4.bak"), 0600u);
    EXPECT_NE(access("users.$$$", F_OK), 0);
    EXPECT_NE(access("userhash.$$$", F_OK), 0);
}

// A second task looks for "users4.vmr" at every yield of the reorganisation.
TEST_F(UserDbTest, BoxIsNeverWithoutUsersFile) {
    static int missing, looks;
    static bool done;
    missing = looks = 0;
    done = false;
    in_task([] {
        ASSERT_EQ(userinit(), 1);
        char call[8];
        for (int i = 0; i < 100; ++i) {
            // The digit runs from 0 to 9 and the letter from A to J, which gives 100 different
            // calls, such as DB7ADA for i = 37.
            std::snprintf(call, sizeof call, "DB%dA%cA", i % 10, 'A' + i / 10);
            user_t u{};
            ASSERT_EQ(loaduser(call, &u, 1), 1);
        }
        // Has to be started before reorguser, so that it is already looking when the files are
        // exchanged.
        newprocess(0, 0, [](char*) {
            while (!done) {
                ++looks;
                if (access("users4.vmr", F_OK) != 0 || access("userh2.vmr", F_OK) != 0) ++missing;
                wait_event(EV_YIELD);
            }
        }, "watch");
        EXPECT_EQ(reorguser(0), 1);
        // The watch loop has no other way to end.
        done = true;
    });
    // Without enough looks, a count of 0 missing files would prove nothing. It also shows that the
    // reorganisation yields often.
    EXPECT_GT(looks, 50);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(records(), 101);
}

// The new file vanishes before it can be put in place: the old files stay.
TEST_F(UserDbTest, FailedInstallLeavesTheOldFiles) {
    static bool done;
    done = false;
    in_task([] {
        ASSERT_EQ(userinit(), 1);
        char call[8];
        for (int i = 0; i < 40; ++i) {
            std::snprintf(call, sizeof call, "DB%dA%cC", i % 10, 'A' + i / 10);
            user_t u{};
            ASSERT_EQ(loaduser(call, &u, 1), 1);
        }
    });
    const std::string before = file("users4.vmr");
    const std::string hashbefore = file("userh2.vmr");
    int rc = -1;
    in_task([&] {
        newprocess(0, 0, [](char*) {
            while (!done && access("users.$$$", F_OK) != 0) wait_event(EV_YIELD);
            unlink("users.$$$");
        }, "spoil");
        rc = reorguser(0);
        done = true;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(file("users4.vmr"), before);
    // Users and hash file belong together, so a failed exchange must leave both old ones in place.
    EXPECT_EQ(file("userh2.vmr"), hashbefore);
    EXPECT_NE(access("userhash.$$$", F_OK), 0);
    EXPECT_NE(traces().find("users4.vmr not replaced"), std::string::npos);
}

TEST_F(UserDbTest, StoppedReorganisationChangesNothing) {
    in_task([] {
        ASSERT_EQ(userinit(), 1);
        char call[8];
        for (int i = 0; i < 70; ++i) {
            std::snprintf(call, sizeof call, "DB%dA%cB", i % 10, 'A' + i / 10);
            user_t u{};
            ASSERT_EQ(loaduser(call, &u, 1), 1);
        }
    });
    const std::string before = file("users4.vmr");
    in_task([] {
        // Set before the start, so the request is already there when reorguser first looks for it.
        box.shutdown_req = true;
        EXPECT_EQ(reorguser(0), 0);
        // box is shared by the whole program, so the request must not stay set for what runs next.
        box.shutdown_req = false;
    });
    EXPECT_EQ(file("users4.vmr"), before);
    EXPECT_NE(access("users.$$$", F_OK), 0);
    EXPECT_NE(access("userhash.$$$", F_OK), 0);
}

TEST_F(UserDbTest, HomeBbsThirtyDaysAheadIsClearedByReorganisation) {
    in_task([] {
        ASSERT_EQ(userinit(), 1);
        user_t u{};
        ASSERT_EQ(loaduser("DB1AAA", &u, 1), 1);
        std::strcpy(u.mybbs, "DB0XYZ.#BAY.DEU.EU");
        // Even a confirmed home BBS is cleared when its time lies too far ahead. Unlike the case
        // in the table, this record is written through saveuser.
        u.mybbsok = 1;
        u.mybbstime = systime() + 30 * DAY;
        saveuser(&u);
        ASSERT_EQ(reorguser(0), 1);
        clearusercache();
        ASSERT_EQ(loaduser("DB1AAA", &u, 0), 1);
        EXPECT_EQ(u.mybbs[0], 0);
        EXPECT_EQ(u.mybbstime, 0);
    });
}

} // namespace
} // namespace vm
