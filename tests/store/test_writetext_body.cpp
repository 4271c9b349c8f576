// Receiving a message body: the end markers of each kind of sender, a user's
// abort, "//e", the acknowledgement request, the R: lines an unconfigured
// partner sends, and the content kinds with the 7PLUS line check.
#include "store/test_writetext_fixture.h"

#include "commands/cmdoptions.h"
#include "forward/crc.h"

namespace vm::test {
namespace {

// pcfield is the number of lines in the body and msgsize its length with one byte per line end:
// "one\ntwo\n" gives 2 and 8. Both are 0 after an abort, even though text already received is
// still in the file.
struct marker_case {
    const char* name;
    int fwdmode;
    const char* uplink;
    char type;
    std::string input;
    std::string body;                 // the file afterwards
    int pcfield;
    long msgsize;
    int ack = 0;
};

// Text ahead of a marker on the same line is kept and closed with an LF, so "text nnnn" leaves
// "text \n" with 6 bytes. Only a //e at the start of a line is changed, not the second one in "//e
// and //E". R: lines are dropped only at the head of the message; the one after "hello" stays.
const marker_case marker_cases[] = {
    {"a user's /EX", 0, "DB0XYZ", 'P', "one\ntwo\n/ex\nafter\n", "one\ntwo\n", 2, 8},
    {"nnnn in the middle of a line", 0, "DB0XYZ", 'P', "text nnnn\nafter\n", "text \n", 1, 6},
    {"NNNN after text", 0, "DB0XYZ", 'P', "a\nxNNNN\nb\n", "a\nx\n", 2, 4},
    {"***end in any case", 0, "DB0XYZ", 'B', "a\n***End\nb\n", "a\n", 1, 2},
    {"Ctrl-Z for a user", 0, "DB0XYZ", 'P', "a\nb\x1a rest\nc\n", "a\nb\n", 2, 4},
    {"the end of the input", 0, "DB0XYZ", 'P', "a\nb", "a\nb\n", 2, 4},
    {"a partner's text keeps the user markers", 1, "DB0XYZ", 'P', "/ab\n/EX\nnnnn\nNNNN\n***end\nx\x1ay\n",
     "/ab\n/EX\nnnnn\nNNNN\n***end\nx\n", 6, 27},
    {"the import task ends only at nnnn", 0, "Import", 'P', "a\nNNNN\n/EX\n***end\nnnnnx\nnnnn\nb\n",
     "a\nNNNN\n/EX\n***end\nnnnnx\n", 5, 24},
    {"//e becomes \\/e", 0, "DB0XYZ", 'B', "//e and //E\n//Ex\n/ex\n", "\\/e and //E\n\\/Ex\n", 2, 17},
    {"/ack in a personal message", 0, "DB0XYZ", 'P', "hi\n/ACK\n/ex\n", "hi\n/ACK\n", 2, 8, 1},
    {"/ack in a bulletin", 0, "DB0XYZ", 'B', "hi\n/ack\n/ex\n", "hi\n/ack\n", 2, 8, 0},
    {"a user's /ab", 0, "DB0XYZ", 'P', "a\n/AB\nb\n", "a\n", 0, 0},
    {"a user's Ctrl-X", 0, "DB0XYZ", 'P', "a\nb\x18x\nc\n", "a\n", 0, 0},
    {"R: lines of an unconfigured partner", 2, "DB0XYZ", 'B',
     "R:260101/0000z @:DB0ABC.#BAY.DEU.EU\nR:260101/0000z @:DB0DEF.#BAY.DEU.EU\nhello\nR:260101 @DB0X kept\n\x1a",
     "hello\nR:260101 @DB0X kept\n", 2, 26},
};

class WritetextBody : public AcceptTest {};

TEST_F(WritetextBody, EndMarkersAbortAndLineRulesPerSender) {
    static std::vector<body_t> got;
    got.clear();
    in_session([] {
        session_t* s = cursession();
        for (const marker_case& c : marker_cases) {
            // The kind of sender decides which markers count, so it is set before each body. For a
            // partner /EX, NNNN and ***end are plain text and only Ctrl-Z ends the message.
            sender(c.fwdmode);
            std::snprintf(s->uplink, sizeof s->uplink, "%s", c.uplink);
            s->msgtype = c.type;
            std::strcpy(s->to, c.type == 'P' ? "DL2XYZ" : "ALL");
            s->userboard = c.type == 'P';
            std::strcpy(s->from, "DL1ABC");
            got.push_back(receive_body(c.input));
        }
    });
    ASSERT_EQ(got.size(), std::size(marker_cases));
    for (std::size_t i = 0; i < got.size(); ++i) {
        const marker_case& c = marker_cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(got[i].text, c.body);
        EXPECT_EQ(got[i].pcfield, c.pcfield);
        EXPECT_EQ(got[i].msgsize, c.msgsize);
        EXPECT_EQ(got[i].ack, c.ack);
    }
}

// ---- 7PLUS ----------------------------------------------------------------------------

char check_char(unsigned digit)
{
    // Walks the codes from 33 upwards and counts those not skipped, so digit 0 is 33, digit 8 is
    // 41 and digit 9 is 43, as 42 is left out. The 216 digits end at code 252. A digit is expected
    // to be below 216.
    unsigned c = 33;
    for (unsigned d = 0;; ++c) {
        if (c == 42 || c == 127 || c == 145 || c == 147) continue;
        if (d++ == digit) return char(c);
    }
}

// A block line: 64 characters and their check, LF included 68 characters.
std::string sevenplus_line(char fill)
{
    std::string line(64, fill);
    // Gives a run of 20 consecutive characters, 'A' to 'T' for fill 'A', repeated over the 64
    // places. The fill in the constructor only sets the length.
    for (int i = 0; i < 64; ++i) line[std::size_t(i)] = char(fill + i % 20);
    crcthp crc;
    crc.add(line.data(), line.size());
    // Keeps 14 bits of the CRC, which are written below as three base 216 digits, lowest first.
    // The largest value, 16383, is 75 * 216 + 183, so the third digit is always 0.
    const unsigned v = crc.value() & 0x3FFF;
    line += check_char(v % 216);
    line += check_char(v / 216 % 216);
    line += check_char(v / 216 / 216);
    return line + "\n";
}

std::string go_line() { return " go_7+. " + std::string(61, 'x') + "\n"; }

TEST_F(WritetextBody, TheSevenPlusLineCheck) {
    const std::string good = sevenplus_line('A');
    std::string changed = good;
    // Changes one data character, 'K' to 'L', and leaves the check characters as they were, so the
    // line must fail.
    changed[10] = char(changed[10] + 1);
    // A line with the bytes B0, B1 and B2 at places 62 to 64 is accepted although its length is 67
    // and it has no matching check.
    std::string marked(66, 'x');
    marked[62] = char(0xB0);
    marked[63] = char(0xB1);
    marked[64] = char(0xB2);
    marked += "\n";
    struct {
        std::string line;
        // The refused lengths are 63 and 72 characters, and 67 for a good line that has lost its
        // last check character.
        int want;
    } const lines[] = {
        {good, 1}, {sevenplus_line('a'), 1}, {changed, 0}, {marked, 1},
        {std::string(62, 'x') + "\n", 0}, {std::string(71, 'x') + "\n", 0}, {good.substr(0, 66) + "\n", 0},
    };
    for (const auto& l : lines) {
        SCOPED_TRACE(l.line);
        EXPECT_EQ(check7plus(l.line.c_str()), l.want);
    }
    EXPECT_EQ(go_line().size(), 70u);
}

struct kind_case {
    const char* name;
    int fwdmode;
    char type;
    const char* features;
    int savebroken;
    std::string input;
    char kind;
    bool kept;
};

const std::string good_block = go_line() + sevenplus_line('A') + sevenplus_line('B') + " stop_7+. (x)\n";
// The line of 66 q has 67 characters with its LF, one short of a block line, and lacks the three
// special bytes that let such a line pass.
const std::string bad_block = go_line() + sevenplus_line('A') + std::string(66, 'q') + "\n" + " stop_7+. (x)\n";

// The same bad block is refused or kept depending on the sender. A user's is dropped, a partner's
// personal message is kept, and a partner's bulletin is kept only with savebroken 2, or with
// savebroken 1 if the partner has B. The kind is '6' in all of these rows, kept or not.
const kind_case kind_cases[] = {
    {"plain text", 0, 'B', "", 0, "hello\n/ex\n", '!', true},
    {"HTML", 0, 'B', "", 0, "<HTML>\n<p>x\n/ex\n", 'H', true},
    {"an info block", 0, 'B', "", 0, " go_info. x\nfoo\n stop_info. y\n/ex\n", '8', true},
    {"a text block", 0, 'B', "", 0, " go_text. x\n stop_text. y\n/ex\n", '9', true},
    {"a stop_info without go_info", 0, 'B', "", 0, " stop_info. y\n/ex\n", '!', true},
    {"a good 7PLUS block", 0, 'B', "", 0, "intro\n" + good_block + "/ex\n", '7', true},
    {"a bad 7PLUS block from a user", 0, 'P', "", 0, bad_block + "/ex\n", '6', false},
    {"a bad 7PLUS personal message from a partner", 1, 'P', "", 0, bad_block + "\x1a", '6', true},
    {"a bad 7PLUS bulletin from a partner", 1, 'B', "", 0, bad_block + "\x1a", '6', false},
    {"savebroken 1 and a partner with B", 1, 'B', "B", 1, bad_block + "\x1a", '6', true},
    {"savebroken 1 and a partner without B", 1, 'B', "", 1, bad_block + "\x1a", '6', false},
    {"savebroken 2", 1, 'B', "", 2, bad_block + "\x1a", '6', true},
};

TEST_F(WritetextBody, ContentKindsAndBrokenSevenPlusFiles) {
    static std::vector<body_t> got;
    got.clear();
    in_session([] {
        session_t* s = cursession();
        for (const kind_case& c : kind_cases) {
            sender(c.fwdmode);
            s->options = 0;
            for (const char* p = c.features; *p; ++p) s->options |= optbit(*p);
            // par is shared by all rows, so savebroken is set each time and a 1 or 2 cannot reach
            // a row that expects 0.
            par.savebroken = c.savebroken;
            s->msgtype = c.type;
            std::strcpy(s->to, c.type == 'P' ? "DL2XYZ" : "ALL");
            s->userboard = c.type == 'P';
            std::strcpy(s->from, "DL1ABC");
            std::strcpy(s->bid, "SEVEN00001");
            got.push_back(receive_body(c.input));
        }
    });
    ASSERT_EQ(got.size(), std::size(kind_cases));
    for (std::size_t i = 0; i < got.size(); ++i) {
        const kind_case& c = kind_cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(got[i].kind, c.kind);
        // A refused message is recognised by a msgsize of 0.
        EXPECT_EQ(got[i].msgsize != 0, c.kept);
    }
    // The counts match the table: one user row is dropped and gets the message, and two partner
    // rows are dropped and go to the reject log. Adding a row with a refused bad block changes
    // them.
    EXPECT_EQ(count_of(radio(), "Sorry, this 7+ file is not correct!\n"), 1) << radio();
    EXPECT_EQ(count_of(file("trace/rejlog.vmr"), "bad 7+"), 2);
    EXPECT_NE(traced().find("bad7+ DL1ABC>DL2XYZ $SEVEN00001"), std::string::npos) << traced();
}

} // namespace
} // namespace vm::test
