// Conversion from the 512-byte "users.vmr" and from the 2-byte "userhash.vmr".
#include "userdb_fixture.h"

#include <sys/time.h>

namespace vm {
namespace {

using namespace test;
using oldrec = std::array<std::uint8_t, 512>;

// Copies the terminator too. There is no bounds check: the offset plus the text and its zero byte
// must stay within the 512 bytes.
void put(oldrec& r, int off, const char* s) { std::memcpy(r.data() + off, s, std::strlen(s) + 1); }
// Stores the low byte first, whatever the byte order of the host: 200 becomes C8 00.
void put16(oldrec& r, int off, unsigned v) {
    r[std::size_t(off)] = std::uint8_t(v);
    r[std::size_t(off + 1)] = std::uint8_t(v >> 8);
}
// Shifts out one byte per step, lowest first: 1000001 is 0x000F4241 and is stored as 41 42 0F 00.
void put32(oldrec& r, int off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) r[std::size_t(off + i)] = std::uint8_t(v >> (8 * i));
}

oldrec old_user(const char* call) {
    // Starting from zero leaves the newer home BBS field at 378 empty, so for this record the
    // conversion has to fall back to the older one at 22.
    oldrec r{};
    put(r, 0, call);
    put(r, 7, "Otto");
    put(r, 22, "DB0OLD.#BAY.DEU.EU");
    put(r, 47, "old>");
    put(r, 68, "DL");
    put(r, 72, "oldpassword");
    put(r, 112, " SPAM ");
    put(r, 192, "D");
    put16(r, 213, 1);          // helplevel
    put16(r, 215, 20);         // lines
    r[217] = 1;                // nopurge
    r[218] = 1;                // nameset
    // The times and counters all differ, so two fields swapped in the conversion are noticed.
    put32(r, 219, 1000001);    // lastlogin
    put32(r, 223, 1000002);    // checktime
    put32(r, 227, 1000003);    // quittime
    put32(r, 231, 11);         // mailsent
    put32(r, 235, 12);         // mailrcvd
    put32(r, 239, 13);         // mailread
    put32(r, 243, 14);         // logins
    r[247] = 1;                // mybbsok
    // Eight words of four bytes fill 248 to 279, directly in front of lf at 280.
    for (int i = 0; i < 8; ++i) put32(r, 248 + 4 * i, 0x100u + unsigned(i));
    put16(r, 280, 3);          // lf
    r[282] = 1;                // → byte 519
    put32(r, 283, 1000004);    // mybbstime
    put(r, 287, "tty");
    put32(r, 296, 1000005);    // loadtime
    put32(r, 300, 4321);       // quotaused
    put16(r, 304, 8);          // status
    put(r, 306, "PORT1");
    r[316] = 2;                // readlock
    r[317] = 1;                // pwline
    r[318] = 1;                // echo
    put16(r, 319, 30);         // fdelay
    put16(r, 321, 1);          // fhold
    r[323] = 1;                // rlimit
    put(r, 324, "DB0FWD");
    r[364] = 2;                // loginpwtype
    r[365] = 3;                // sfpwtype
    put(r, 366, "DL9NEW");
    put16(r, 373, 200);        // paclen
    r[375] = 1;                // dirformat
    r[376] = 1;                // binmode
    r[377] = 1;                // → byte 433
    r[418] = 1;                // away
    return r;
}

// The size is passed along because the record is full of zero bytes; a string built from the
// pointer alone would end at the first one.
std::string bytes_of(const oldrec& r) { return {reinterpret_cast<const char*>(r.data()), r.size()}; }

TEST_F(UserDbTest, OldFormatIsConvertedFieldByField) {
    // Record 0 is the placeholder in the old file as well, so the real users start at position 1.
    oldrec dummy{};
    put(dummy, 0, "DUMMY");
    oldrec withbbs = old_user("DB1NEW");
    put(withbbs, 378, "DB0NEW.#BAY.DEU.EU");   // the newer home BBS field wins
    write_file("users.vmr", bytes_of(dummy) + bytes_of(old_user("DB1OLD")) + bytes_of(withbbs));
    in_task([] {
        // The conversion runs inside userinit, so the old file has to be in place before this
        // call.
        ASSERT_EQ(userinit(), 1);
        user_t u{};
        // The last argument 0 forbids creating the user, so a result of 1 proves that the
        // converted record is reachable by its call.
        ASSERT_EQ(loaduser("DB1OLD", &u, 0), 1);
        EXPECT_STREQ(u.name, "Otto");
        EXPECT_STREQ(u.mybbs, "DB0OLD.#BAY.DEU.EU");
        EXPECT_STREQ(u.prompt, "old>");
        EXPECT_STREQ(u.speech, "DL");
        EXPECT_STREQ(u.password, "oldpassword");
        EXPECT_STREQ(u.reject, " SPAM ");
        EXPECT_STREQ(u.command, "D");
        EXPECT_EQ(u.helplevel, 1);
        EXPECT_EQ(u.lines, 20);
        EXPECT_EQ(u.nopurge, 1);
        EXPECT_EQ(u.nameset, 1);
        EXPECT_EQ(u.lastlogin, 1000001);
        EXPECT_EQ(u.checktime, 1000002);
        EXPECT_EQ(u.quittime, 1000003);
        EXPECT_EQ(u.mailsent, 11u);
        EXPECT_EQ(u.mailrcvd, 12u);
        EXPECT_EQ(u.mailread, 13u);
        EXPECT_EQ(u.logins, 14u);
        EXPECT_EQ(u.mybbsok, 1);
        EXPECT_EQ(u.optmask[0], 0x100u);
        EXPECT_EQ(u.optmask[7], 0x107u);
        EXPECT_EQ(u.lf, 3);
        EXPECT_EQ(u.flag519, 1);
        EXPECT_EQ(u.mybbstime, 1000004);
        EXPECT_STREQ(u.ttypw, "tty");
        EXPECT_EQ(u.quotaused, 4321u);
        EXPECT_EQ(u.status, 8);
        EXPECT_STREQ(u.lastvia, "PORT1");
        EXPECT_EQ(u.readlock, 2);
        EXPECT_EQ(u.pwline, 1);
        EXPECT_EQ(u.echo, 1);
        EXPECT_EQ(u.fdelay, 30);
        EXPECT_EQ(u.fhold, 1);
        EXPECT_EQ(u.rlimit, 1);
        EXPECT_STREQ(u.ufwd, "DB0FWD");
        EXPECT_EQ(u.loginpwtype, 2);
        EXPECT_EQ(u.sfpwtype, 3);
        EXPECT_STREQ(u.newcall, "DL9NEW");
        EXPECT_EQ(u.paclen, 200);
        EXPECT_EQ(u.dirformat, 1);
        EXPECT_EQ(u.binmode, 1);
        EXPECT_EQ(u.flag433, 1);
        EXPECT_EQ(u.away, 1);
        // old_user stores neither town nor zip code. The new fields are filled with "?" and qthset
        // stays 0.
        EXPECT_STREQ(u.qth, "?");
        EXPECT_STREQ(u.zip, "?");
        EXPECT_EQ(u.qthset, 0);
        ASSERT_EQ(loaduser("DB1NEW", &u, 0), 1);
        EXPECT_STREQ(u.mybbs, "DB0NEW.#BAY.DEU.EU");
    });
    EXPECT_EQ(records(), 3);
    EXPECT_EQ(mode_of("users4.vmr"), 0600u);
    const std::string t = traces();
    EXPECT_NE(t.find("start converting"), std::string::npos);
    // Three records are converted, the placeholder among them, while the count checked next names
    // only the two real users.
    EXPECT_NE(t.find("3 users converted"), std::string::npos);
    EXPECT_NE(t.find("2 user, 0 errors, 0 deleted"), std::string::npos);
}

// Two calls of one slot, as the 640-byte format of the 16-bit time kept them.
TEST_F(UserDbTest, OldHashFileIsConvertedWithItsChains) {
    std::string a, b;
    {
        // The arrays are static because 65536 strings are too much for a stack. Only owner needs
        // clearing, since a name is read only where its slot is marked.
        static std::uint16_t owner[65536];
        static std::string names[65536];
        std::fill(std::begin(owner), std::end(owner), 0);
        // Searches for two calls with the same hash. The pattern gives 10 * 26 * 26 * 26 = 175760
        // different calls for at most 65536 slots, so a collision must come before the calls
        // repeat. As an example, n = 261 gives DB1ABA.
        for (int n = 0; a.empty(); ++n) {
            char c[8];
            std::snprintf(c, sizeof c, "DB%d%c%c%c", n % 10, 'A' + n / 10 % 26, 'A' + n / 260 % 26,
                          'A' + n / 6760 % 26);
            const std::uint16_t h = callhash(c);
            if (owner[h]) {
                a = names[h];
                b = c;
            }
            owner[h] = 1;
            names[h] = c;
        }
    }
    std::string data;
    user_t dummy{};
    userdefaults("DUMMY", &dummy);
    append_raw(data, encoded(dummy));
    user_t ua{}, ub{};
    userdefaults(a.c_str(), &ua);
    userdefaults(b.c_str(), &ub);
    ua.oldlink = 1;                            // own number 1, end of chain
    // The low half holds the record's own number and the high half the next one in the chain:
    // 0x00010002, stored as 02 00 01 00.
    ub.oldlink = 2 | (1u << 16);               // own number 2, then record 1
    append_raw(data, encoded(ua));
    append_raw(data, encoded(ub));
    write_file("users4.vmr", data);
    // One slot takes two bytes, and zero means an empty slot.
    std::string oldhash(65536 * 2, '\0');
    // The chain starts at record 2. Setting the low byte is enough for so small a number, and
    // since both calls share the slot, the hash of either would do.
    oldhash[std::size_t(callhash(a.c_str())) * 2] = 2;
    write_file("userhash.vmr", oldhash);
    in_task([&] {
        ASSERT_EQ(userinit(), 1);
        user_t u{};
        // This call is second in its chain, so it is found only if the link from record 2 to
        // record 1 survived the conversion.
        ASSERT_EQ(loaduser(a.c_str(), &u, 0), 1);
        EXPECT_EQ(u.recno, 1u);
        // Empties the cache so that the second call is looked up in the converted files too.
        clearusercache();
        ASSERT_EQ(loaduser(b.c_str(), &u, 0), 1);
        EXPECT_EQ(u.recno, 2u);
        EXPECT_EQ(u.next, 1u);
    });
    EXPECT_EQ(records(), 3);
    EXPECT_EQ(file("userh2.vmr").size(), std::size_t(USERHASH_SIZE));
    EXPECT_NE(traces().find("converting format userhash.vmr->userh2.vmr"), std::string::npos);
    EXPECT_EQ(mode_of("users4.vmr"), 0600u);
    // userh2.vmr is now the newer file: the next start converts nothing.
    const std::string now = file("users4.vmr");
    in_task([] { ASSERT_EQ(userinit(), 1); });
    // The whole content is compared, so even one changed link would show.
    EXPECT_EQ(file("users4.vmr"), now);
}

} // namespace
} // namespace vm
