// Between the current message and an index record: the record a message
// gets, and what a record gives back (remaining lifetime, read flag, the
// older layout).
#include "test_index_fixture.h"

#include "kernel/systime.h"

namespace vm {
namespace {

constexpr std::int32_t NOW = 1767225600;   // the virtual clock's start
constexpr std::int32_t DAY = 86400;

struct life_case {
    int boardlife;
    std::int32_t age;        // seconds
    int remaining;
};

// Age is counted in completed days and subtracted from the given lifetime: one second short of ten
// days counts as 9, so 30 - 9 = 21. The result is then held between -99 and the given lifetime: 5
// - 200 = -195 becomes -99, 5 - 103 = -98 passes unchanged, and a message dated three days ahead
// would reach 33 but stays at 30.
TEST(IndexLife, RemainingLifetime) {
    const life_case cases[] = {
        {30, 10 * DAY, 20},
        {30, 10 * DAY - 1, 21},      // whole days only
        {30, 0, 30},
        {999, 400 * DAY, 999},       // unlimited stays unlimited
        {5, 200 * DAY, -99},         // not below -99
        {5, 104 * DAY, -99},
        {5, 103 * DAY, -98},
        {30, -3 * DAY, 30},          // stored "in the future": no longer than given
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.boardlife) + " " + std::to_string(c.age));
        EXPECT_EQ(remaining_life(c.boardlife, NOW - c.age, NOW), c.remaining);
    }
}

class IndexLoad : public test::IndexTest {};

// The encoder fills exactly INDEXRECORD bytes and ends them with CR LF, leaving no room for a NUL,
// so the length has to be passed to the string constructor.
std::string record(const index_t& r) {
    char out[INDEXRECORD];
    index_encode(r, out);
    return std::string(out, sizeof out);
}

// Value initialisation leaves tilde empty and readmark at 0, so callers set just the fields their
// case is about.
index_t bulletin(std::int32_t stored) {
    index_t r{};
    std::snprintf(r.name, sizeof r.name, "%s", newfname(stored));
    std::strcpy(r.from, "DL1ABC");
    r.mark = '>';
    std::strcpy(r.board, "ALL");
    std::strcpy(r.at, "WW");
    std::strcpy(r.bid, "1234DL1ABC");
    r.boardlife = 30;
    r.lines = 12;
    r.size = 4000;
    r.type = 'B';
    std::memcpy(r.flags, "H!!!!!!!!!!!!!!", 15);
    std::strcpy(r.subject, "Some news");
    return r;
}

// The record is 10.5 days old, which counts as 10 whole days, so lifetime comes out as 30 - 10 =
// 20.
TEST_F(IndexLoad, RecordFillsTheCurrentMessage) {
    // Half a day of margin: the name may carry a later slot, the clock starts a little before NOW.
    const std::string rec = record(bulletin(NOW - 10 * DAY - DAY / 2));
    in_session([&] {
        session_t* s = cursession();
        // The record has no tilde value, so this leftover shows whether loading clears the field
        // rather than skipping an empty one.
        std::strcpy(s->tilde, "STALE");
        const std::int32_t t = index_load(rec.c_str());
        // The returned time is that of the name in the record, which can differ from the time
        // asked of newfname, so the expectation is read back from the first seven bytes.
        EXPECT_EQ(t, f2time(rec.substr(0, 7).c_str()));
        EXPECT_STREQ(s->to, "ALL");
        EXPECT_STREQ(s->from, "DL1ABC");
        EXPECT_STREQ(s->tilde, "");
        EXPECT_STREQ(s->at, "WW");
        EXPECT_STREQ(s->bid, "1234DL1ABC");
        // The mark '>' stands for no mark in a record and becomes 0 in the session; another
        // character, such as 'X', is carried over as it is.
        EXPECT_EQ(s->markchar, 0);
        EXPECT_EQ(s->lifetime, 20);
        EXPECT_EQ(s->pcfield, 12);
        EXPECT_EQ(s->msgsize, 4000);
        EXPECT_EQ(s->msgtype, 'B');
        EXPECT_EQ(std::string(s->msgflags, 15), "H!!!!!!!!!!!!!!");
        EXPECT_EQ(s->userboard, 0);
        EXPECT_EQ(s->readflag, 0);
        EXPECT_STREQ(s->subject, "Some news");
    });
}

struct mailbox_case {
    const char* board;
    char readmark;
    char mark;
    int userboard, readflag, markchar;
};

// The board field decides userboard: a callsign gives 1 and ALL gives 0. Read flag and mark are
// independent of each other, as the row with both 'R' and 'X' shows.
TEST_F(IndexLoad, MailboxReadFlagAndMark) {
    const mailbox_case cases[] = {
        {"DL1ABC", 'R', '>', 1, 1, 0},
        {"DL1ABC", 0, '>', 1, 0, 0},
        {"DL1ABC", 'R', 'X', 1, 1, 'X'},
        {"ALL", 0, 'K', 0, 0, 'K'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.board) + c.mark);
        index_t r = bulletin(NOW);
        std::strcpy(r.board, c.board);
        r.readmark = c.readmark;
        r.mark = c.mark;
        const std::string rec = record(r);
        in_session([&] {
            session_t* s = cursession();
            index_load(rec.c_str());
            EXPECT_STREQ(s->to, c.board);
            EXPECT_EQ(s->userboard, c.userboard);
            EXPECT_EQ(s->readflag, c.readflag);
            EXPECT_EQ(s->markchar, c.markchar);
        });
    }
}

// Both boards get the same old record, so the addressee alone makes the difference: ALL gives type
// 'B', a callsign gives 'P'. The flags cannot be recovered and read as fifteen '!'.
TEST_F(IndexLoad, OlderLayoutTakesTypeFromTheAddressee) {
    for (const char* board : {"DL1ABC", "ALL"}) {
        SCOPED_TRACE(board);
        index_t r = bulletin(NOW);
        std::strcpy(r.board, board);
        // Cutting at 60 drops the '|' that marks the newer layout. The leading space takes byte 60
        // and the subject starts at 61; padding to 126 plus CR LF restores the 128 bytes.
        std::string rec = record(r).substr(0, 60) + " Old style subject";
        rec += std::string(126 - rec.size(), ' ') + "\r\n";
        in_session([&] {
            session_t* s = cursession();
            index_load(rec.c_str());
            EXPECT_EQ(s->msgtype, std::strcmp(board, "ALL") ? 'P' : 'B');
            EXPECT_EQ(std::string(s->msgflags, 15), std::string(15, '!'));
            EXPECT_STREQ(s->subject, "Old style subject");
        });
    }
}

struct make_case {
    char kind;
    std::int32_t eq;
    const char* at;
    const char* subject;     // in the record
    const char* atpart;
};

// The address is shortened for its six columns: EU-X ends at the hyphen and LONGADDRESS after six
// characters. The subject gets a marker chosen from flag 3 and eqfield, so an eqfield of 900
// yields "(BIN) " although the flag is '!'.
TEST_F(IndexLoad, RecordOfTheCurrentMessage) {
    const make_case cases[] = {
        {'!', 0, "WW", "Title", "WW"},
        {'7', 0, "DB0ABC.#BAY.DEU.EU", "(7+) Title", "DB0ABC"},
        {'!', 900, "EU-X", "(BIN) Title", "EU"},
        {'H', 0, "LONGADDRESS", "(html) Title", "LONGAD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject);
        in_session([&] {
            session_t* s = cursession();
            std::strcpy(s->from, "DL1ABC");
            std::strcpy(s->at, c.at);
            std::strcpy(s->subject, "Title");
            std::memset(s->msgflags, '!', 15);
            s->msgflags[3] = c.kind;
            s->eqfield = c.eq;
            s->msgtype = 'B';
            s->boardlife = 30;
            index_t r;
            index_make("Q1MC0A3", "ALL", r);
            EXPECT_STREQ(r.subject, c.subject);
            EXPECT_STREQ(r.at, c.atpart);
            EXPECT_STREQ(s->at, c.at);          // the session keeps the whole address
            EXPECT_EQ(r.mark, '>');
        });
    }
}

// readflag stays 1 through both calls, so the change of userboard alone makes the 'R' appear.
TEST_F(IndexLoad, ReadMarkOnlyForAMailbox) {
    in_session([] {
        session_t* s = cursession();
        s->readflag = 1;
        s->userboard = 0;
        index_t r;
        index_make("Q1MC0A3", "ALL", r);
        EXPECT_EQ(r.readmark, 0);
        s->userboard = 1;
        index_make("Q1MC0A3", "DL1ABC", r);
        EXPECT_EQ(r.readmark, 'R');
    });
}

} // namespace
} // namespace vm
