// The header line of a mail file: its exact bytes, reading it back field by
// field, the fixed items found from the end, and the binary record.
#include "store/test_mailfile_fixture.h"

#include "kernel/numcode.h"

namespace vm::test {
namespace {

// A named group over StoreTest with nothing added. The lambdas given to in_session capture
// nothing, so the tests hand their results out through static locals.
class MailHeader : public StoreTest {};

// Fills up with blanks on the right. The width test keeps the unsigned subtraction from wrapping
// when the text is already as wide. "DB0BOX.#BAY.DEU.EU" has 18 characters, so width 39 adds 21
// blanks.
std::string padded(const std::string& text, std::size_t width)
{
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// One row holds what setmessage puts into the session and what mbsend_parse must give back. Only
// the size has a separate value for the way back, because packing can round it down.
struct message {
    const char* to;
    const char* from;
    const char* tilde;
    const char* at;
    const char* bid;
    int lifetime, boardlife;
    unsigned lines;
    std::int32_t size, eq;
    char type;
    std::int32_t size_back;     // what a packed size reads back as
};

// 2000000 exceeds 1048576 and is kept in whole kilobytes: 1953 * 1024 = 1999872, so 128 bytes are
// lost. 1048576 itself survives. 16383 is 127 * 128 + 127, the largest line count two base-128
// digits can hold.
const message messages[] = {
    {"DL2XYZ", "DL1ABC", "", "DB0BOX.#BAY.DEU.EU", "ABC123DB0BOX", 30, 30, 12, 345, 0, 'P', 345},
    {"ALL", "DL1ABC", "DB0NXT", "WW", "ZZ17DB0NXT", 0, 999, 300, 2000000, 0, 'B', 1999872},
    {"DX", "OE1XYZ", "", "EU", "", 0, 20, 1, 1048576, 0, 'B', 1048576},
    {"SYSOP", "DL1ABC", "", "", "X1", 999, 1, 16383, 70000, 120000, 'A', 70000},
    {"TEST", "DL1ABC", "", "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", "BID", 5, 7, 0, 1, 0, 'B', 1},
};

// Works on the current session, so it has to be called inside in_session. Subject and flags are
// not set here; the read-back test expects an empty subject and fifteen "!".
void setmessage(const message& m)
{
    session_t* s = cursession();
    std::snprintf(s->to, sizeof s->to, "%s", m.to);
    std::snprintf(s->from, sizeof s->from, "%s", m.from);
    std::snprintf(s->tilde, sizeof s->tilde, "%s", m.tilde);
    std::snprintf(s->at, sizeof s->at, "%s", m.at);
    std::snprintf(s->bid, sizeof s->bid, "%s", m.bid);
    // The narrowing casts lose nothing for the rows above: the lifetimes end at 999 and the line
    // counts at 16383.
    s->lifetime = std::int16_t(m.lifetime);
    s->boardlife = std::int16_t(m.boardlife);
    s->pcfield = std::uint16_t(m.lines);
    s->msgsize = m.size;
    s->eqfield = m.eq;
    s->msgtype = m.type;
}

TEST_F(MailHeader, IsWrittenItemByItemWithPlaceholdersUntilTheBodyIsIn) {
    static std::string created, complete;
    in_session([] {
        setmessage(messages[0]);
        char line[HEADERLINE];
        mailheader(line, 0);
        // Both calls write into the same buffer, so the first result is copied before the second
        // call replaces it.
        created = line;
        mailheader(line, 1);
        complete = line;
    });
    const std::string front = "DL2XYZ < DL1ABC @" + padded("DB0BOX.#BAY.DEU.EU", 39) +
                              " $" + padded("ABC123DB0BOX", 12) + " #030 030 ";
    EXPECT_EQ(created, front + "%!!!!! =!!! |P!!!!!!!!!!!!!!! \r\n");
    // 12 lines "!-", 345 bytes = 2*128 + 89 -> "!#z", no binary part
    EXPECT_EQ(complete, front + "%!-!#z =!!! |P!!!!!!!!!!!!!!! \r\n");
}

TEST_F(MailHeader, TildeGoesBeforeTheAddressAndAnEmptyBidIsLeftOut) {
    static std::string line;
    in_session([] {
        setmessage(messages[1]);
        // Cleared after setmessage, which would put the BID back. In the expected line " #" then
        // follows the 39 address columns directly, while a lifetime of 0 is still written as
        // "000".
        cursession()->bid[0] = 0;
        char out[HEADERLINE];
        mailheader(out, 0);
        line = out;
    });
    EXPECT_EQ(line, "ALL < DL1ABC ~DB0NXT @" + padded("WW", 39) + " #000 999 %!!!!! =!!! |B!!!!!!!!!!!!!!! \r\n");
}

TEST_F(MailHeader, ReadsBackFieldByField) {
    static std::vector<std::string> failures;
    failures.clear();
    in_session([] {
        for (const message& m : messages) {
            setmessage(m);
            char line[HEADERLINE];
            mailheader(line, 1);
            session_t* s = cursession();
            // Spoils the addressee and, below, the type, so that the values compared later must
            // come from the line and not from setmessage.
            std::memset(s->to, 'q', sizeof s->to - 1);
            s->msgtype = 0;
            const int first = mbsend_parse(line, 0);
            // The flags are taken with an explicit length of 15, so no terminator behind them is
            // needed. The order of the joined fields must stay that of the wanted string.
            std::string got = std::string(s->to) + "|" + s->from + "|" + s->tilde + "|" + s->at +
                              "|" + s->bid + "|" + std::to_string(s->lifetime) + "|" +
                              std::to_string(s->boardlife) + "|" + std::to_string(s->pcfield) +
                              "|" + std::to_string(s->msgsize) + "|" + std::to_string(s->eqfield) +
                              "|" + s->msgtype + "|" + std::string(s->msgflags, 15) + "|" +
                              s->subject + "|" + char(first);
            std::string want = std::string(m.to) + "|" + m.from + "|" + m.tilde + "|" + m.at +
                               "|" + m.bid + "|" + std::to_string(m.lifetime) + "|" +
                               std::to_string(m.boardlife) + "|" + std::to_string(m.lines) + "|" +
                               std::to_string(m.size_back) + "|" + std::to_string(m.eq) + "|" +
                               m.type + "|" + std::string(15, '!') + "||" + m.to[0];
            // Mismatches are collected and reported after the session, so one bad row does not
            // keep the later ones from being tried.
            if (got != want) failures.push_back(want + "\n  got " + got);
        }
    });
    for (const std::string& f : failures) ADD_FAILURE() << f;
}

// Above 1048576 the packed value is 1048576 plus the number of whole kilobytes, which is 1953
// here. At exactly 1048576 the packed value equals the size.
TEST_F(MailHeader, APackedSizeOfTwoMillionBytesIsKilobytesFromOneMebibyteOn) {
    EXPECT_EQ(packsize(2000000), 1048576u + 1953u);
    EXPECT_EQ(unpacksize(packsize(2000000)), 1999872u);
    EXPECT_EQ(packsize(1048576), 1048576u);
    static std::string size_item;
    in_session([] {
        setmessage(messages[1]);
        char line[HEADERLINE];
        mailheader(line, 1);
        header_items at{};
        ASSERT_EQ(find_header_items(line, at), 1);
        // The found offset is that of the "%". Adding 3 steps over it and the two line-count
        // digits, to the three digits of the size.
        size_item.assign(line + at.size + 3, 3);
    });
    // 1048576 + 1953 = 1050529 has the base-128 digits 64, 15 and 33; counted from "!" these are
    // "a0B".
    EXPECT_EQ(size_item, dezasc(1048576 + 1953, 3));
}

TEST_F(MailHeader, FixedItemsAreFoundFromTheEndOnly) {
    static int good = -1, quoted = -1, bad = -1;
    static header_items items{};
    in_session([] {
        setmessage(messages[0]);
        // an addressee that itself holds " %" and " #" cannot mislead the search
        std::strcpy(cursession()->to, "A %B #C");
        char line[HEADERLINE];
        mailheader(line, 0);
        quoted = find_header_items(line, items);
        setmessage(messages[0]);
        mailheader(line, 0);
        good = find_header_items(line, items);
        // The failing call comes last on purpose of the check below: the offsets must still be
        // those of the good line, so a failed search may not change them.
        bad = find_header_items("DL2XYZ < DL1ABC some text", items);
    });
    EXPECT_EQ(good, 1);
    EXPECT_EQ(quoted, 1);
    EXPECT_EQ(bad, 0);
    // 17 + 39 + 2 + 12 + 1 = 71, the index of the "#". From there "#030 030 " takes 9 characters,
    // "%" with its five digits and a blank 7, and "=" with three digits and a blank 5, which gives
    // the offsets 9, 16 and 21.
    const int front = int(std::string("DL2XYZ < DL1ABC @").size()) + 39 + 2 + 12 + 1;
    EXPECT_EQ(items.life, front);
    EXPECT_EQ(items.size, front + 9);
    EXPECT_EQ(items.bin, front + 16);
    EXPECT_EQ(items.type, front + 21);
}

TEST(BinRecord, HoldsTheLineAndZerosAndReadsBack) {
    struct binc { std::string line; std::string back; };
    const binc cases[] = {
        {"#BIN#1234#|56789#$6530A1B2#photo.jpg", "#BIN#1234#|56789#$6530A1B2#photo.jpg"},
        {"#BIN#100\r\n", "#BIN#100"},
        {"#BIN#" + std::string(100, '9'), "#BIN#" + std::string(74, '9')},
    };
    // A CR LF at the end is dropped, and a long line is cut: "#BIN#" and 74 nines are 79
    // characters, so the line feed is expected at index 79 and zeros in whatever follows.
    for (const binc& c : cases) {
        SCOPED_TRACE(c.line);
        std::uint8_t rec[BINRECORD];
        binrecord(c.line.c_str(), rec);
        EXPECT_EQ(rec[c.back.size()], '\n');
        for (std::size_t i = c.back.size() + 1; i < BINRECORD; ++i) ASSERT_EQ(rec[i], 0) << i;
        char back[BINRECORD];
        ASSERT_EQ(binrecord_line(rec, back), 1);
        EXPECT_EQ(std::string(back), c.back);
    }
    // Begins with "text" instead of "#BIN#", so it must be refused; the remaining bytes are zero
    // by initialization.
    std::uint8_t other[BINRECORD] = {'t', 'e', 'x', 't'};
    char back[BINRECORD];
    EXPECT_EQ(binrecord_line(other, back), 0);
}

} // namespace
} // namespace vm::test
