// Opening, loading, saving and creating users; the cache; the save guard.
#include "userdb_fixture.h"

#include "kernel/sema.h"
#include "kernel/systime.h"
#include "platform/clock.h"

namespace vm {
namespace {

using namespace test;

// With no user files present, userinit has to create both. The data file then holds exactly one
// record, the placeholder DUMMY at number 0. Real users start at 1, which leaves 0 free to mean
// "no record" in hash slots and links.
TEST_F(UserDbTest, FirstStartCreatesBothFilesWithRecordZero) {
    in_task([] { EXPECT_EQ(userinit(), 1); });
    EXPECT_EQ(file("users4.vmr").size(), std::size_t(USER_RECSIZE));
    EXPECT_EQ(file("userh2.vmr").size(), std::size_t(USERHASH_SIZE));
    const user_t dummy = user_at("users4.vmr", 0);
    EXPECT_STREQ(dummy.call, "DUMMY");
    EXPECT_STREQ(dummy.prompt, par.defprompt);
    EXPECT_EQ(dummy.recno, 0u);
    EXPECT_EQ(mode_of("users4.vmr"), 0600u);
    EXPECT_NE(traces().find("new users4.vmr created"), std::string::npos);
}

TEST_F(UserDbTest, ShortHashFileIsExtendedAndKeepsItsSlots) {
    in_task([] { ASSERT_EQ(userinit(), 1); });
    std::string h = file("userh2.vmr");
    // Cuts the hash file down to its first 4096 bytes, which userinit must fill up again without
    // touching what is left.
    h.resize(4096);
    // Slots are four bytes wide with the low byte first, so byte 8 is the start of slot 2.
    h[8] = 5;
    write_file("userh2.vmr", h);
    in_task([] { EXPECT_EQ(userinit(), 1); });
    EXPECT_EQ(file("userh2.vmr").size(), std::size_t(USERHASH_SIZE));
    EXPECT_EQ(slot(2), 5u);
}

TEST_F(UserDbTest, NewUserGetsTheBoxDefaults) {
    // The box settings have to be in place before the user is created, because that is when they
    // are copied into the record.
    par.defhelp = 1;
    par.deflines = 24;
    par.deflf = -1;
    par.defhold = 1;
    par.defrea = 2;
    par.paclen = 128;
    par.defstatus = 8;
    std::strcpy(par.defcmd, "L");
    in_task([] {
        ASSERT_EQ(userinit(), 1);
        user_t u{};
        // The call is given in lower case and must be stored in upper case. The last argument 1
        // asks for the user to be created.
        ASSERT_EQ(loaduser("db1abc", &u, 1), 1);
        EXPECT_STREQ(u.call, "DB1ABC");
        EXPECT_EQ(u.recno, 1u);
        EXPECT_EQ(u.logins, 0u);
        EXPECT_EQ(u.helplevel, 1);
        EXPECT_EQ(u.lines, 24);
        EXPECT_EQ(u.lf, 6);            // -1 is stored as 6
        EXPECT_EQ(u.fhold, 1);
        EXPECT_EQ(u.readlock, 2);
        EXPECT_EQ(u.paclen, 128);
        EXPECT_EQ(u.status, 8);
        EXPECT_STREQ(u.command, "L");
        EXPECT_EQ(u.optmask[OPT_IREAD], par.opt[OPT_IREAD]);
        EXPECT_EQ(u.httpsurface, 1);
        EXPECT_EQ(u.loadtime, systime());
        EXPECT_EQ(u.ufwd[0], 0);       // passive
    });
    // No saveuser was called, so loaduser itself must have written the new record and linked its
    // hash slot.
    const user_t disk = user_at("users4.vmr", 1);
    EXPECT_STREQ(disk.call, "DB1ABC");
    EXPECT_EQ(slot(callhash("DB1ABC")), 1u);
}

TEST_F(UserDbTest, DefaultsAgainKeepPlaceAndStatus) {
    user_t u{};
    std::strcpy(u.name, "Hans");
    u.status = 4;
    u.recno = 9;
    u.next = 3;
    u.loadtime = 1234;
    u.logins = 50;
    // Resets a record that is already in use. Personal data such as name and logins go, but recno
    // and next must stay, or the record would lose its place in the file and its hash chain.
    // Status and load time are kept as well.
    userdefaults("DL1XYZ", &u);
    EXPECT_STREQ(u.call, "DL1XYZ");
    EXPECT_EQ(u.name[0], 0);
    EXPECT_EQ(u.logins, 0u);
    EXPECT_EQ(u.status, 4);
    EXPECT_EQ(u.recno, 9u);
    EXPECT_EQ(u.next, 3u);
    EXPECT_EQ(u.loadtime, 1234);
}

TEST_F(UserDbTest, UnknownCallWithoutCreateIsNotFound) {
    in_task([] {
        ASSERT_EQ(userinit(), 1);
        // A well-formed but unknown call, an empty one, and one too long for the seven-byte call
        // field.
        for (const char* call : {"DB1XXX", "", "TOOLONGCALL"}) {
            SCOPED_TRACE(call);
            user_t u{};
            // Preset so that the reset to 0 can be seen. A stale number would let a later saveuser
            // write over somebody else's record.
            u.recno = 5;
            EXPECT_EQ(loaduser(call, &u, 0), 0);
            EXPECT_EQ(u.recno, 0u);
        }
    });
    EXPECT_EQ(records(), 1);
}

TEST_F(UserDbTest, CacheServesTheLastRecordUntilCleared) {
    in_task([] {
        ASSERT_EQ(userinit(), 1);
        user_t u{};
        ASSERT_EQ(loaduser("DB1ABC", &u, 1), 1);
        std::strcpy(u.name, "Cached");
        saveuser(&u);
    });
    // Change the record behind the cache's back.
    std::string data = file("users4.vmr");
    // Record 1 starts at byte 640 and its name at offset 7 within it. Seven bytes are six letters
    // and the terminator.
    std::memcpy(&data[USER_RECSIZE + 7], "OnDisk", 7);
    write_file("users4.vmr", data);
    in_task([] {
        user_t u{};
        ASSERT_EQ(loaduser("DB1ABC", &u, 0), 1);
        // The cache outlives the task that filled it, so the changed file is not noticed until
        // clearusercache is called.
        EXPECT_STREQ(u.name, "Cached");
        clearusercache();
        ASSERT_EQ(loaduser("DB1ABC", &u, 0), 1);
        EXPECT_STREQ(u.name, "OnDisk");
        user_t other{};
        ASSERT_EQ(loaduser("DB2XYZ", &other, 1), 1);     // takes the cache over
    });
    std::string now = file("users4.vmr");
    std::memcpy(&now[USER_RECSIZE + 7], "Third", 6);
    write_file("users4.vmr", now);
    in_task([] {
        user_t u{};
        // No clearusercache is needed this time: loading DB2XYZ pushed DB1ABC out, so this load
        // reads the file.
        ASSERT_EQ(loaduser("DB1ABC", &u, 0), 1);
        EXPECT_STREQ(u.name, "Third");
    });
}

TEST_F(UserDbTest, SaveWritesOnlyItsOwnRecord) {
    in_task([] {
        ASSERT_EQ(userinit(), 1);
        user_t a{}, b{};
        ASSERT_EQ(loaduser("DB1AAA", &a, 1), 1);
        ASSERT_EQ(loaduser("DB1BBB", &b, 1), 1);
        // The first user is changed after the second was loaded, so the save has to go by the
        // record number in the copy and not by what was loaded last.
        a.logins = 7;
        saveuser(&a);
        user_t none{};
        saveuser(&none);               // recno 0: nothing
    });
    EXPECT_EQ(user_at("users4.vmr", 1).logins, 7u);
    EXPECT_EQ(user_at("users4.vmr", 2).logins, 0u);
    // Number 0 is the place of DUMMY, which the save of an empty user must not overwrite.
    EXPECT_STREQ(user_at("users4.vmr", 0).call, "DUMMY");
    EXPECT_EQ(records(), 3);
}

TEST_F(UserDbTest, CopyLoadedBeforeAReorganisationIsNotSaved) {
    in_task([] {
        ASSERT_EQ(userinit(), 1);
        user_t old{};
        ASSERT_EQ(loaduser("DB1AAA", &old, 1), 1);
        user_t gone{};
        ASSERT_EQ(loaduser("DB1BBB", &gone, 1), 1);
        gone.call[0] = 0;              // deleted: the reorganisation drops it
        saveuser(&gone);
        // Without this step the load and the reorganisation could fall into the same second, and a
        // copy from that second is accepted, as the end of this test shows.
        platform::advance_ms(2000);
        ASSERT_EQ(reorguser(0), 1);
        old.logins = 99;
        saveuser(&old);                // its position may have moved: refused
        // DB1AAA is still record 1 after the reorganisation, yet the save is refused: the guard
        // goes by the load time and does not look whether the record really moved.
        EXPECT_EQ(user_at("users4.vmr", 1).logins, 0u);

        user_t fresh{};                // loaded in the second the reorganisation ended
        ASSERT_EQ(loaduser("DB1AAA", &fresh, 0), 1);
        fresh.logins = 5;
        saveuser(&fresh);
        EXPECT_EQ(user_at("users4.vmr", 1).logins, 5u);
    });
}

// The record goes in first; a failed append leaves the hash slot alone.
TEST_F(UserDbTest, NewUserLinksTheSlotOnlyAfterTheRecordIsWritten) {
    in_task([] {
        ASSERT_EQ(userinit(), 1);
        const int data = s_open("users4.vmr", "srb");     // read-only: the append fails
        const int hash = s_open("userh2.vmr", "sr+b");
        ASSERT_GE(data, 0);
        ASSERT_GE(hash, 0);
        user_t u{};
        userdefaults("DB1NEW", &u);
        EXPECT_EQ(newuser(&u, data, hash), 0);
        // The number stays 0 after the failure, so the caller's copy cannot be saved to a place
        // that was never written.
        EXPECT_EQ(u.recno, 0u);
        s_close(data);
        s_close(hash);
    });
    // A slot linked before the append would now point to a record that does not exist.
    EXPECT_EQ(slot(callhash("DB1NEW")), 0u);
    EXPECT_NE(traces().find("write data DB1NEW"), std::string::npos);
}

TEST_F(UserDbTest, PartialTailRecordIsOverwrittenByTheNextUser) {
    in_task([] { ASSERT_EQ(userinit(), 1); });
    std::string data = file("users4.vmr");
    data.append(100, 'x');             // a torn append
    write_file("users4.vmr", data);
    in_task([] {
        user_t u{};
        ASSERT_EQ(loaduser("DB1ABC", &u, 1), 1);
        // The file is 740 bytes long, and 740 / 640 rounds down to 1. The new record therefore
        // starts at byte 640 and covers the torn piece completely.
        EXPECT_EQ(u.recno, 1u);
    });
    EXPECT_EQ(file("users4.vmr").size(), 2u * USER_RECSIZE);
}

TEST_F(UserDbTest, ThousandUsersAreCreatedAndFoundAgain) {
    in_task([] {
        ASSERT_EQ(userinit(), 1);
        char call[8];
        for (int i = 0; i < 1000; ++i) {
            // The digit and the first two letters already make each call unique for i below 1000;
            // i = 999 gives DB9VDF. The second loop must build the calls in the same way.
            std::snprintf(call, sizeof call, "DB%d%c%c%c", i % 10, 'A' + i / 10 % 26,
                          'A' + i / 260 % 26, 'A' + i % 7);
            user_t u{};
            ASSERT_EQ(loaduser(call, &u, 1), 1) << call;
            // Counting from 1 keeps each value different from the 0 of a new record, so a lost
            // save is noticed.
            u.logins = unsigned(i + 1);
            saveuser(&u);
        }
        for (int i = 0; i < 1000; ++i) {
            std::snprintf(call, sizeof call, "DB%d%c%c%c", i % 10, 'A' + i / 10 % 26,
                          'A' + i / 260 % 26, 'A' + i % 7);
            // Forces each lookup through the hash file and its chains instead of the cache.
            clearusercache();
            user_t u{};
            ASSERT_EQ(loaduser(call, &u, 0), 1) << call;
            EXPECT_EQ(u.logins, unsigned(i + 1)) << call;
        }
    });
    EXPECT_EQ(records(), 1001);
}

} // namespace
} // namespace vm
