// The per-call queries and the quota check.
#include "userdb_fixture.h"

#include "commands/output.h"
#include "kernel/systime.h"

namespace vm {
namespace {

using namespace test;

// Stores a user with the changes made by fill.
void store(const char* call, void (*fill)(user_t&)) {
    user_t u{};
    // Creates the user if it does not exist yet. A failed ASSERT leaves only this helper, so the
    // calling test goes on.
    ASSERT_EQ(loaduser(call, &u, 1), 1);
    fill(u);
    saveuser(&u);
}

// Each link is a pair of old and new call, at most three per row. The result tells whether a
// different call was found, and end is what the buffer must hold afterwards.
struct newcall_case { const char* what; const char* links[3][2]; const char* start; int result; const char* end; };
const newcall_case newcall_cases[] = {
    {"no new call", {}, "DB1AAA", 0, "DB1AAA"},
    {"one link", {{"DB1AAA", "DL1BBB"}}, "DB1AAA", 1, "DL1BBB"},
    {"two links", {{"DB1AAA", "DL1BBB"}, {"DL1BBB", "DK1CCC"}}, "DB1AAA", 1, "DK1CCC"},
    {"back to the start", {{"DB1AAA", "DL1BBB"}, {"DL1BBB", "DB1AAA"}}, "DB1AAA", 0, "DB1AAA"},
    {"invalid call", {}, "12", 0, ""},
};

TEST_F(UserDbTest, NewCallLinksAreFollowed) {
    for (const newcall_case& c : newcall_cases) {
        SCOPED_TRACE(c.what);
        // Each row starts with empty files, otherwise links stored by an earlier row would still
        // be followed.
        std::filesystem::remove("users4.vmr");
        std::filesystem::remove("userh2.vmr");
        int result = -1;
        // Room for six characters and the terminator. The "x" shows whether get_newcall fills the
        // buffer even when it returns 0.
        char buffer[7] = "x";
        in_task([&] {
            ASSERT_EQ(userinit(), 1);
            for (const auto& link : c.links) {
                // Pairs not given in the table are null pointers and end the list.
                if (!link[0]) break;
                user_t u{};
                ASSERT_EQ(loaduser(link[0], &u, 1), 1);
                std::strcpy(u.newcall, link[1]);
                saveuser(&u);
            }
            // With two links the search goes from DB1AAA to DL1BBB and on to DK1CCC, which names
            // no further call. If the chain leads back to its start, the start is returned with
            // result 0.
            result = get_newcall(c.start, buffer);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_STREQ(buffer, c.end);
    }
    // The row that leads back to its start must also leave a trace.
    EXPECT_NE(traces().find("loop DB1AAA"), std::string::npos);
}

TEST_F(UserDbTest, QueryOfAnUnknownValidCallCreatesIt) {
    in_task([] {
        ASSERT_EQ(userinit(), 1);
        // A mere query creates the record of a valid call, with the default as its answer.
        EXPECT_EQ(getnopurge("DB1NEW"), 0);
        EXPECT_EQ(getreadlock("12345"), 0);          // invalid: nothing created
        countmailrcvd("DB1NEW");
        // Both spellings must count in the same record, which gives 2 below.
        countmailrcvd("db1new");
        countmailsent("DB1NEW");
        user_t u{};
        ASSERT_EQ(loaduser("DB1NEW", &u, 0), 1);
        EXPECT_EQ(u.mailrcvd, 2u);
        EXPECT_EQ(u.mailsent, 1u);
        EXPECT_EQ(u.logins, 0u);
    });
    // The placeholder and DB1NEW; the invalid call has left no record behind.
    EXPECT_EQ(records(), 2);
}

TEST_F(UserDbTest, SmallQueriesReturnTheirField) {
    in_task([] {
        ASSERT_EQ(userinit(), 1);
        store("DB1AAA", [](user_t& u) {
            std::strcpy(u.ttypw, "tty");
            std::strcpy(u.ufwd, "DB0FWD");
            std::strcpy(u.name, "Anna");
            u.nopurge = 1;
            u.readlock = 2;
            u.mybbstime = 12345;
        });
        store("DB1BBB", [](user_t& u) {
            std::strcpy(u.ttypw, "tty");
            u.status = US_NOLOGIN;
        });
        // Nine bytes, the size of the field in the record.
        char pw[9] = "x";
        EXPECT_EQ(getttypw("DB1AAA", pw), 1);
        EXPECT_STREQ(pw, "tty");
        EXPECT_EQ(getttypw("DB1BBB", pw), 0);        // login refused: no password
        // The buffer still held "tty" from the call before, so it must be emptied on refusal and
        // not just left alone.
        EXPECT_STREQ(pw, "");
        EXPECT_STREQ(getufwd("DB1AAA"), "DB0FWD");
        EXPECT_EQ(getnopurge("DB1AAA"), 1);
        EXPECT_EQ(getreadlock("DB1AAA"), 2);
        EXPECT_EQ(getmybbstime("DB1AAA"), 12345);
        // The second argument asks for the brackets. The trailing space is part of the result, so
        // a caller can put text directly behind it; without a name nothing is returned, not even
        // the space.
        EXPECT_STREQ(nametext("DB1AAA", 1), "(Anna) ");
        EXPECT_STREQ(nametext("DB1AAA", 0), "Anna ");
        EXPECT_STREQ(nametext("DB1BBB", 1), "");
    });
}

struct delay_case { const char* what; int fhold, fdelay, userboard, sysop, fwdmode, delay; };
// A held bulletin adds 60 to the user's own delay: 10 + 60 = 70. A user mailbox or a sysop drops
// the 60, and a forward session drops the user's own 10 instead.
const delay_case delay_cases[] = {
    {"held bulletin, delay", 1, 10, 0, 0, 0, 70},
    {"to a user mailbox", 1, 10, 1, 0, 0, 10},
    {"from a sysop", 1, 10, 0, 1, 0, 10},
    {"in a forward session", 1, 10, 0, 0, 1, 60},
    {"nothing set", 0, 0, 0, 0, 0, 0},
};

TEST_F(UserDbTest, ForwardDelayDependsOnTheSession) {
    for (const delay_case& c : delay_cases) {
        SCOPED_TRACE(c.what);
        int delay = -1;
        in_task([&] {
            ASSERT_EQ(userinit(), 1);
            user_t u{};
            // The files are kept between the rows, so from the second row on this finds the
            // existing user. Each row therefore sets both fields again.
            ASSERT_EQ(loaduser("DB1AAA", &u, 1), 1);
            u.fhold = std::uint16_t(c.fhold);
            u.fdelay = std::uint16_t(c.fdelay);
            saveuser(&u);
            session_t* s = cursession();
            // The three flags come from the session of the running task, so they must be set
            // inside it and before the query.
            s->userboard = std::uint8_t(c.userboard);
            s->sysop = std::uint8_t(c.sysop);
            s->fwdmode = std::int16_t(c.fwdmode);
            delay = getfwddelay("DB1AAA");
        });
        EXPECT_EQ(delay, c.delay);
    }
}

// stored and ok describe the record before the call, given and mode are the arguments. stamped
// tells whether mybbstime must have been set.
struct mybbs_case { const char* what; const char* stored; int ok; const char* given; int mode;
                    const char* result; int stamped; };
// Mode 1 only fills an empty field, mode 2 also replaces a home BBS that is not confirmed. The
// value in the last row does not fit the 40-byte field, so only the part before the first dot is
// kept.
const mybbs_case mybbs_cases[] = {
    {"mode 1 sets when none is known", "", 0, "DB0NEW.#BAY.DEU.EU", 1, "DB0NEW.#BAY.DEU.EU", 1},
    {"mode 1 keeps a known one", "DB0OLD.#BAY.DEU.EU", 0, "DB0NEW.#BAY.DEU.EU", 1, "DB0OLD.#BAY.DEU.EU", 0},
    {"mode 2 replaces an unconfirmed one", "DB0OLD.#BAY.DEU.EU", 0, "DB0NEW.#BAY.DEU.EU", 2,
     "DB0NEW.#BAY.DEU.EU", 1},
    {"mode 2 keeps a confirmed one", "DB0OLD.#BAY.DEU.EU", 1, "DB0NEW.#BAY.DEU.EU", 2, "DB0OLD.#BAY.DEU.EU", 0},
    {"a long value is cut to its call", "", 0, "DB0NEW.#BAY.DEU.EU.AAAAAAAAAAAAAAAAAAAAAAAAAAA", 1, "DB0NEW", 1},
};

TEST_F(UserDbTest, HomeBbsQuerySetsByMode) {
    for (const mybbs_case& c : mybbs_cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove("users4.vmr");
        std::filesystem::remove("userh2.vmr");
        in_task([&] {
            ASSERT_EQ(userinit(), 1);
            user_t u{};
            ASSERT_EQ(loaduser("DB1AAA", &u, 1), 1);
            std::strcpy(u.mybbs, c.stored);
            u.mybbsok = std::uint8_t(c.ok);
            saveuser(&u);
            // A writable copy is needed because mybbsquery also uses this argument for output, as
            // the query with mode 0 below does.
            char given[60];
            std::strcpy(given, c.given);
            mybbsquery("DB1AAA", given, c.mode);
            // The result is to be read from the file and not from the cached copy.
            clearusercache();
            ASSERT_EQ(loaduser("DB1AAA", &u, 0), 1);
            EXPECT_STREQ(u.mybbs, c.result);
            EXPECT_EQ(u.mybbstime != 0, c.stamped != 0);
            // A newly set home BBS counts as unconfirmed.
            if (c.stamped) { EXPECT_EQ(u.mybbsok, 0); }
            char out[40] = "";
            // Mode 0 asks for the stored value: the address goes into out and the return value is
            // the confirmation flag.
            EXPECT_EQ(mybbsquery("DB1AAA", out, 0), u.mybbsok);
            EXPECT_STREQ(out, c.result);
        });
    }
}

TEST_F(UserDbTest, WhitePagesDoNotOverwriteWhatTheUserSet) {
    in_task([] {
        ASSERT_EQ(userinit(), 1);
        store("DB1AAA", [](user_t& u) {
            std::strcpy(u.name, "Own");
            u.nameset = 1;
            // qthset is left at 0, unlike nameset above, so the town may be replaced from outside
            // while the name may not.
            std::strcpy(u.qth, "Ownqth");
        });
        setwpname("DB1AAA", "Other");
        setwpqth("DB1AAA", "A place whose name is far longer than thirty");
        setwpzip("DB1AAA", "1234567890");
        user_t u{};
        clearusercache();
        ASSERT_EQ(loaduser("DB1AAA", &u, 0), 1);
        EXPECT_STREQ(u.name, "Own");
        EXPECT_STREQ(u.qth, "A place whose name is far long");   // 30 characters
        // The zip field has nine bytes, so ten digits are cut to eight and the terminator.
        EXPECT_STREQ(u.zip, "12345678");
    });
}

TEST_F(UserDbTest, HomeBbsAtThisBox) {
    std::strcpy(par.boxcall, "DB0BOX");
    in_task([] {
        ASSERT_EQ(userinit(), 1);
        store("DB1AAA", [](user_t& u) {
            // The stored address is longer than the plain call in par.boxcall, so only its first
            // part can decide.
            std::strcpy(u.mybbs, "DB0BOX.#BAY.DEU.EU");
            u.mybbsok = 1;
            u.lastlogin = 777;
        });
        store("DB1BBB", [](user_t& u) { std::strcpy(u.mybbs, "DB0BOX.#BAY.DEU.EU"); });
        std::int32_t last = 0;
        EXPECT_EQ(ishomebbs("DB1AAA", &last), 1);
        EXPECT_EQ(last, 777);
        // The address is the same as for DB1AAA; only the missing confirmation makes the
        // difference.
        EXPECT_EQ(ishomebbs("DB1BBB", &last), 0);     // not confirmed
    });
}

// The quota is given in kB, the used amount and both session counters in bytes.
struct quota_case { const char* what; int userquota, sysop, status; unsigned used; int rx, tx, result; };
// The three amounts are added up and one kB counts as 1000 bytes. 5000 + 3000 + 2000 is exactly
// 10000 and still allowed, one byte more is over. A quota of 0 switches the check off.
const quota_case quota_cases[] = {
    {"no quota", 0, 0, 0, 999999, 0, 0, 0},
    {"within", 10, 0, 0, 5000, 2000, 2000, 0},
    {"exactly at", 10, 0, 0, 5000, 3000, 2000, 0},
    {"over", 10, 0, 0, 5000, 3000, 2001, 1},
    {"sysop", 10, 1, 0, 50000, 0, 0, 0},
    {"exempt status", 10, 0, 1, 50000, 0, 0, 0},
};

TEST_F(UserDbTest, QuotaCheck) {
    write_messages();
    msg_dealloc(1);
    for (const quota_case& c : quota_cases) {
        SCOPED_TRACE(c.what);
        par.userquota = c.userquota;
        // Neither of the two possible results, so a task that ends early is noticed.
        int result = -1;
        std::string out;
        in_task([&] {
            capture_output();
            session_t* s = cursession();
            s->sysop = std::uint8_t(c.sysop);
            // The user data are set directly in the session, which is where quotacheck reads them;
            // no user file is needed for this test.
            s->user.status = std::uint16_t(c.status);
            s->user.quotaused = c.used;
            s->rxbytes = c.rx;
            s->txbytes = c.tx;
            result = quotacheck();
            out = captured();
        });
        EXPECT_EQ(result, c.result);
        // Only a failed check may print anything.
        EXPECT_EQ(out, c.result ? "quota 10 kB\nquota used up\n" : "");
    }
}

} // namespace
} // namespace vm
