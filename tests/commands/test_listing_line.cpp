// The columns of a DIR/LIST line, one option letter at a time, and the mark
// character of the K column.
#include "test_listing_fixture.h"

#include "commands/session.h"
#include "kernel/strutil.h"
#include "store/index.h"

namespace vm::test {
namespace {

// Checks single listing lines without running a command. A row may change the sample record, which
// is then encoded into the raw form of the index and given to listline together with the option
// mask and user settings of the session. The row reaches the session body through a static
// pointer, and the printed text comes back through printed(). clear() has to stand right before
// listline, so that out() holds that one line only.
index_t sample()
{
    index_t r{};
    // The record gets no separate time, so the date and time columns come from this file name,
    // which is made from T0: 31.12 and 12:00.
    std::snprintf(r.name, sizeof r.name, "%s", upper(name_at(T0)).c_str());
    std::snprintf(r.from, sizeof r.from, "DL1ABC");
    r.mark = '>';
    std::snprintf(r.board, sizeof r.board, "ALL");
    std::snprintf(r.tilde, sizeof r.tilde, "DB0XYZ");
    std::snprintf(r.at, sizeof r.at, "WW");
    std::snprintf(r.bid, sizeof r.bid, "ABC123DB0XYZ");
    r.boardlife = 999;
    r.lines = 12;
    r.size = 1234;
    r.type = 'B';
    // Copies bare characters without a terminator. The literal has 15 of them, so INDEXFLAGS must
    // not grow beyond that.
    std::memcpy(r.flags, "!!!!!!!!!!!!!!!", INDEXFLAGS);
    std::snprintf(r.subject, sizeof r.subject, "Hello world");
    return r;
}

struct line_case {
    const char* options;
    const char* want;              // the line as printed, its newline removed
    void (*edit)(index_t&) = nullptr;
    const char* uplink = "Console";
    int dirformat = 0;
};

// Each line starts with the number in four columns, and a lone letter shows its column directly
// after it. 2000000 bytes are kept as 2000000 / 1024 = 1953 kilobytes, printed as 1953k; for the
// POP3 uplink they are turned back into bytes, 1953 * 1024 = 1999872. In the last row the columns
// between number and subject take 44 characters, which leaves 30 for the subject: 74 in all.
const line_case line_cases[] = {
    {"A", "   7DL1ABC"},
    {"AW", "   7DL1ABC Hello world"},
    {"E", "   7> ALL"},
    {"D", "   731.12"},
    {"DY", "   731.12.25"},
    {"D", "   7251231", nullptr, "Console", 1},
    {"DY", "   720251231", nullptr, "Console", 1},
    {"T", "   712:00"},
    {"Z", "   7  12"},
    {"B", "   7  1234"},
    // sizes above 1 MB are kept in kilobytes by the index
    {"B", "   7 1953k", [](index_t& r) { r.size = 2000000; }},
    {"B", "   7999999", [](index_t& r) { r.size = 999999; }},
    {"B", "   71999872", [](index_t& r) { r.size = 2000000; }, "POP3"},
    {"I", "   7$ABC123DB0XYZ"},
    {"L", "   7#999"},
    {"F", "   7DB0XYZ @"},
    {"FM", "   7DB0XYZ @WW"},
    {"M", "   7@WW"},
    {"XW", "   7 Hello world"},
    {"P", "   7B!!!!!"},
    {"P", "   7BH!1!!", [](index_t& r) { std::memcpy(r.flags, "H!1!!", 5); }},
    // every column at once keeps its order
    {"ABDEKMPTWZ", "   7  DL1ABC > ALL      31.12 12:00   12   1234 @WW     B!!!!! Hello world"},
    // a long subject is cut so that the line stays within 74 characters
    {"ADEITW", "   7DL1ABC > ALL      31.12 12:00 $ABC123DB0XYZ This subject is far too long f",
     [](index_t& r) {
         std::snprintf(r.subject, sizeof r.subject, "This subject is far too long for one listing line of DIR");
     }},
};

std::string& printed()
{
    static std::string s;
    return s;
}

TEST_F(ListingTest, EachOptionLetterAddsItsColumn)
{
    for (const line_case& c : line_cases) {
        SCOPED_TRACE(c.options);
        static const line_case* cur;
        cur = &c;
        listing([] {
            session_t* s = cursession();
            index_t r = sample();
            // Rows without an edit function print the sample as it is.
            if (cur->edit) cur->edit(r);
            // One byte more than a record, all zero: index_encode fills INDEXRECORD bytes, and the
            // last byte stays as the terminator of the string.
            char rec[INDEXRECORD + 1] = {};
            index_encode(r, reinterpret_cast<char(&)[INDEXRECORD]>(rec));
            // No command line is parsed here, so the mask has to be set by hand.
            s->options = letters_mask(cur->options);
            s->user.dirformat = std::uint8_t(cur->dirformat);
            std::snprintf(s->uplink, sizeof s->uplink, "%s", cur->uplink);
            clear();
            listline(7, rec);
            printed() = out();
        });
        EXPECT_EQ(printed(), std::string(c.want) + "\n");
    }
}

struct mark_case {
    const char* what;
    char want;
    void (*edit)(index_t&);
    const char* options = "KW";
};

// Later rows set more than one condition to show which wins: held (flag 0 is L) beats replied
// (flag 2 is 1), and the mark E of the record beats held. The '>' that the sample carries does not
// count as such a mark, since the plain bulletin shows a blank.
const mark_case mark_cases[] = {
    {"plain bulletin", ' ', [](index_t&) {}},
    {"option R treats a board as a mailbox", ')', [](index_t&) {}, "KRW"},
    {"personal message", ')', [](index_t& r) { std::snprintf(r.board, sizeof r.board, "DL2XYZ"); }},
    {"read by its addressee", 'R',
     [](index_t& r) {
         std::snprintf(r.board, sizeof r.board, "DL2XYZ");
         r.readmark = 'R';
     }},
    {"replied to", 'r', [](index_t& r) { r.flags[2] = '1'; }},
    {"held beats replied", 'H',
     [](index_t& r) {
         r.flags[2] = '1';
         r.flags[0] = 'L';
     }},
    {"the record's own mark wins", 'E',
     [](index_t& r) {
         r.flags[0] = 'L';
         r.mark = 'E';
     }},
};

TEST_F(ListingTest, MarkColumnPrecedence)
{
    for (const mark_case& c : mark_cases) {
        SCOPED_TRACE(c.what);
        static const mark_case* cur;
        cur = &c;
        listing([] {
            session_t* s = cursession();
            index_t r = sample();
            cur->edit(r);
            char rec[INDEXRECORD + 1] = {};
            index_encode(r, reinterpret_cast<char(&)[INDEXRECORD]>(rec));
            s->options = letters_mask(cur->options);
            clear();
            listline(1, rec);
            printed() = out();
        });
        // ASSERT leaves the test when the line is too short, so the index below cannot run past
        // the text.
        ASSERT_GE(printed().size(), 5u);
        // Columns 0 to 3 hold the number, so the mark is at index 4: a held message starts with "
        // 1H".
        EXPECT_EQ(printed()[4], c.want);
    }
}

} // namespace
} // namespace vm::test
