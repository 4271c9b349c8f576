// READ and HEADER of a personal message and of a bulletin: the lines the
// option letters show, the readers written on line 3 (once per call), the
// addressee's "R" in the index, the read counters, the read lock of a
// mailbox owner, READ 0, erased messages, and a missing mail file.
#include "store/test_read_fixture.h"

#include "kernel/numcode.h"

namespace vm::test {
namespace {

// Groups the tests that need no table. Most of them store mail as DL1ABC, switch the session to a
// reader with become, and check both the output and the files left behind.
class Read : public ReadTest {};

// Holds the file name of the stored personal message. A function-local static can be reached from
// lambdas without captures as well as from the test body; it has to be filled by a store call
// before it is used for a path.
std::string& name1()
{
    static std::string n;
    return n;
}

// DL1ABC sends DL2XYZ a personal message and a bulletin to ALL.
void two_messages()
{
    // The board must exist before the bulletin is sent to it. The two store calls take their texts
    // from the radio input in turn, so their order must match the order in which the tests feed
    // them.
    makeboard("/", "ALL", 30, 1);
    name1() = store('P', "DL2XYZ Hello Bob");
    store('B', "ALL @ WW $BUL0001 Bulletin one");
}

TEST_F(Read, APersonalMessageShowsItsHeaderLinesAndTextAndIsMarkedRead) {
    // Fed before the session starts, so both texts are waiting when store asks for them; each ends
    // with its own "/EX".
    script_feed(RADIO, "Text for Bob\r/EX\rBulletin text\r/EX\r");
    static std::string out, again;
    static int shown;
    static session_t after;
    in_session([] {
        two_messages();
        become("DL2XYZ");
        shown = read_cmd("-H DL2XYZ 1");
        out = seen();
        // A copy taken between the two reads, because the second one changes the session's
        // counters again.
        after = *cursession();
        // Empties the output so that the second text holds nothing of the first read; otherwise
        // the "Read:" check could not tell them apart.
        script_clear_output(RADIO);
        read_cmd("DL2XYZ");
        again = seen();
    });
    EXPECT_EQ(shown, 1);
    EXPECT_NE(out.find("DL1ABC > DL2XYZ"), std::string::npos) << out;
    EXPECT_NE(out.find("MID : "), std::string::npos) << out;
    EXPECT_NE(out.find("X-Flags: Type P Hold ! Prop ! Rep ! Cont ! Erase !\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Subj: Hello Bob\n"), std::string::npos) << out;
    EXPECT_NE(out.find("R:"), std::string::npos) << out;
    EXPECT_NE(out.find("From: DL1ABC @ DB0BOX.#BAY.DEU.EU"), std::string::npos) << out;
    EXPECT_NE(out.find("\nText for Bob\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Read: "), std::string::npos) << out;    // nobody had read it yet
    EXPECT_EQ(after.nextnum, 1);
    EXPECT_STREQ(after.nextboard, "DL2XYZ");
    EXPECT_EQ(after.txmsgs, 1);
    // read again: the reader is listed once, the line stays 252 characters
    EXPECT_NE(again.find("Read: DL2XYZ\n"), std::string::npos) << again;
    const auto lines = mail_lines("user/dl2xyz/" + name1());
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], "DL2XYZ " + std::string(245, '.'));
    EXPECT_EQ(record("user/dl2xyz/list.vmr", 1)[IDX_READ], 'R');
    user_t u{};
    ASSERT_EQ(stored("DL2XYZ", u), 1);
    // Both reads count here, although the reader is listed a single time.
    EXPECT_EQ(u.mailread, 2u);
}

TEST_F(Read, EveryReaderOfABulletinIsWrittenOnceAndTheIndexKeepsItsBoardField) {
    script_feed(RADIO, "Text for Bob\r/EX\rBulletin text\r/EX\r");
    static std::string out;
    in_session([] {
        two_messages();
        // DL2XYZ comes twice, with another reader in between, so the check for a listed call has
        // to look at the whole line and not at the last entry.
        for (const char* call : {"DL2XYZ", "DL3ABC", "DL2XYZ", "DK1A"}) {
            become(call);
            read_cmd("ALL");
        }
        out = seen();
    });
    EXPECT_NE(out.find("BID : BUL0001\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nBulletin text\n"), std::string::npos) << out;
    const auto names = mailfiles("info/all");
    ASSERT_EQ(names.size(), 1u);
    const auto lines = mail_lines("info/all/" + names[0]);
    ASSERT_GE(lines.size(), 4u);
    // The three calls with their blanks take 7 + 7 + 5 = 19 characters; with the two dots written
    // out that is 21, and 231 more fill the line up to 252.
    EXPECT_EQ(lines[2], "DL2XYZ DL3ABC DK1A .." + std::string(252 - 21, '.'));
    EXPECT_EQ(lines[2].size(), 252u);
    // The eight characters from offset 15 must still be the board name, filled up with blanks,
    // after all four reads.
    EXPECT_EQ(record("info/all/list.vmr", 1).substr(15, 8), "ALL     ");
}

// Which command shows what of the personal message.
struct read_case {
    const char* reader;
    int sysop;
    // 0 lets a stranger read. With 1 or 2 the stranger is told that nothing matches, while the
    // sender and a sysop still get the text under 2.
    int ownerlock;           // the addressee's read lock
    const char* args;
    // Handed on to read_cmd: 0 for READ, 1 for HEADER.
    int mode;
    bool shown;
    const char* expect;      // in the output
};

// Joins the mail fixture with a table row, so that each row runs as a test of its own.
class ReadCases : public ReadTest, public ::testing::WithParamInterface<read_case> {};

TEST_P(ReadCases, WhatTheReaderSees) {
    static read_case c;
    // Assigned in a separate statement because the initializer of a static runs once: later rows
    // would otherwise keep the values of the first. It must also come before prepare, whose lambda
    // already reads the row.
    c = GetParam();
    static std::string out;
    static int shown;
    // Sets the lock in the addressee's user record before the session runs, so it is in force when
    // the reader asks for the message.
    prepare("DL2XYZ", [](user_t& u) { u.readlock = std::uint8_t(c.ownerlock); });
    script_feed(RADIO, "Text for Bob\r/EX\rBulletin text\r/EX\r");
    in_session([] {
        two_messages();
        become(c.reader, c.sysop);
        shown = read_cmd(c.args, c.mode);
        out = seen();
    });
    EXPECT_EQ(shown, c.shown ? 1 : 0) << out;
    EXPECT_NE(out.find(c.expect), std::string::npos) << out;
}

// A number with no message behind it and an unknown name are told apart: "DL2XYZ 7" finds the
// mailbox but no match, "NOSUCH" fails on the name itself.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadCases,
    ::testing::Values(
        read_case{"DL3ABC", 0, 0, "DL2XYZ", 0, true, "Text for Bob"},
        read_case{"DL3ABC", 0, 2, "DL2XYZ", 0, false, "No matching message found."},
        read_case{"DL3ABC", 0, 1, "DL2XYZ", 0, false, "No matching message found."},
        read_case{"DL1ABC", 0, 2, "DL2XYZ", 0, true, "Text for Bob"},          // the sender
        read_case{"DL9SYS", 1, 2, "DL2XYZ", 0, true, "Text for Bob"},          // sysops are not limited
        read_case{"DL2XYZ", 0, 0, "DL2XYZ 0", 0, false, ""},                   // READ 0 shows nothing
        read_case{"DL2XYZ", 0, 0, "DL2XYZ 7", 0, false, "No matching message found."},
        read_case{"DL2XYZ", 0, 0, "NOSUCH", 0, false, "No board or mailbox named NOSUCH."},
        read_case{"DL2XYZ", 0, 0, "DL2XYZ 1", 1, true, "...\n"},               // HEADER
        read_case{"DL2XYZ", 0, 0, "-W- DL2XYZ 1", 0, true, "Text for Bob"}));

TEST_F(Read, HeaderModeShowsNoTextAndMarksNothing) {
    script_feed(RADIO, "Text for Bob\r/EX\rBulletin text\r/EX\r");
    static std::string out;
    in_session([] {
        two_messages();
        become("DL2XYZ");
        read_cmd("DL2XYZ 1", 1);
        out = seen();
    });
    EXPECT_EQ(out.find("Text for Bob"), std::string::npos) << out;
    EXPECT_NE(out.find("Path: DB0BOX"), std::string::npos) << out;
    EXPECT_EQ(mail_lines("user/dl2xyz/" + name1())[2], std::string(252, '.'));
    EXPECT_EQ(record("user/dl2xyz/list.vmr", 1)[IDX_READ], ' ');
}

TEST_F(Read, OptionGOfTheAddresseeLeavesTheMessageUnread) {
    script_feed(RADIO, "Text for Bob\r/EX\rBulletin text\r/EX\r");
    in_session([] {
        two_messages();
        become("DL2XYZ");
        read_cmd("-G DL2XYZ 1");
        become("DL3ABC");                 // G of a stranger does not count
        read_cmd("-G DL2XYZ 1");
    });
    // DL2XYZ is missing although it read first, because its G was honoured. The stranger is listed
    // in spite of G, but the index stays blank, as that mark belongs to the addressee.
    EXPECT_EQ(mail_lines("user/dl2xyz/" + name1())[2], "DL3ABC " + std::string(245, '.'));
    EXPECT_EQ(record("user/dl2xyz/list.vmr", 1)[IDX_READ], ' ');
}

TEST_F(Read, ErasedMessagesAreSkippedForUsersAndShownToSysops) {
    script_feed(RADIO, "Text for Bob\r/EX\rBulletin text\r/EX\r");
    static std::string user_out, sysop_out;
    in_session([] {
        two_messages();
        become("DL2XYZ");
        // The addressee erases the message but its file and index entry stay, which is why the
        // sysop can still read it below.
        change_cmd("DL2XYZ 1", 0);
        become("DL2XYZ");
        read_cmd("DL2XYZ 1");
        user_out = seen();
        become("DL9SYS", 1);
        read_cmd("DL2XYZ 1");
        sysop_out = seen();
    });
    EXPECT_NE(user_out.find("Erased messages were skipped."), std::string::npos) << user_out;
    EXPECT_NE(sysop_out.find("Text for Bob"), std::string::npos) << sysop_out;
}

TEST_F(Read, AMissingMailFileIsReportedAndNothingIsMarked) {
    script_feed(RADIO, "Text for Bob\r/EX\rBulletin text\r/EX\r");
    static std::string out;
    in_session([] {
        two_messages();
        // Removes just the file, so the index still lists the message and the read gets as far as
        // opening it.
        std::filesystem::remove("user/dl2xyz/" + name1());
        become("DL2XYZ");
        read_cmd("DL2XYZ 1");
        out = seen();
    });
    EXPECT_NE(out.find("Can not open user/dl2xyz/" + name1()), std::string::npos) << out;
    // Marking a reader writes to the mail file; this makes sure that the attempt does not create a
    // new one.
    EXPECT_FALSE(std::filesystem::exists("user/dl2xyz/" + name1()));
}

TEST_F(Read, ARequestedAcknowledgementIsGeneratedOnceForTheAddressee) {
    // The "/ack" line inside the text is what asks for the acknowledgement.
    script_feed(RADIO, "Text for Bob\r/ack\r/EX\r");
    static std::vector<std::string> acks;
    acks.clear();
    in_session([] {
        // The hooks are replaced before any read. The first permits the automatic answer, the
        // second collects it in a list instead of producing mail, so the test can count the
        // answers.
        read_hooks.autoreply_ok = [] { return 1; };
        read_hooks.genmail = [](const char* line, const char* text) {
            acks.push_back(std::string(line) + "|" + text);
        };
        name1() = store('P', "DL2XYZ Hello Bob");
        become("DL3ABC");
        read_cmd("DL2XYZ 1");             // not the addressee
        become("DL2XYZ");
        read_cmd("DL2XYZ 1");
        read_cmd("DL2XYZ 1");             // already read
    });
    ASSERT_EQ(acks.size(), 1u);
    // Compares the beginning only, since the time of reading follows. The gap after "@" is the
    // empty address of a message sent without one.
    EXPECT_EQ(acks[0].rfind("SA DL1ABC < DB0BOX ACK:Hello Bob|Your mail to DL2XYZ @  was read on ", 0), 0u)
        << acks[0];
}

// A blank, a dot and the end of the line all end a call. The dot matters because unused room on
// the readers' line is filled with dots. A longer call must not match, whether the extra letter is
// in front or behind.
TEST_F(Read, LineHasCallMatchesWholeWordsOnly) {
    struct c { const char* line; const char* call; int want; };
    for (const c& t : {c{"DL1ABC DL2XYZ ", "DL2XYZ", 1}, c{"DL1ABC ", "DL1AB", 0},
                       c{"XDL1AB ", "DL1AB", 0}, c{"DL1AB", "DL1AB", 1}, c{"", "DL1AB", 0},
                       c{"DL1AB.....", "DL1AB", 1}})
        EXPECT_EQ(line_has_call(t.line, t.call), t.want) << t.line << " / " << t.call;
}

} // namespace
} // namespace vm::test

namespace vm::test {
namespace {

// The stored personal message gets a binary part: the AutoBIN record at the
// end of its text and the raw bytes after it.
void add_binary(const std::string& path, const std::string& bytes)
{
    std::string text = file(path);
    // The length before anything is appended is the offset at which the record will begin; the
    // header's "=" item has to name it.
    const long eq = long(text.size());
    std::string rec = "#BIN#" + std::to_string(bytes.size()) + "#|12345#$00000000#pic.bin\n";
    // Fills the record with zeros up to its fixed size, so the raw bytes start exactly BINRECORD
    // after the offset above.
    rec.resize(BINRECORD, '\0');
    text += rec + bytes;
    header_items at{};
    // The search works from the end of a header line, so it gets the first line alone, without CR
    // LF. As that line starts the file, the offsets found are also valid in the whole text.
    ASSERT_EQ(find_header_items(text.substr(0, text.find("\r\n")).c_str(), at), 1);
    // Three characters behind the "=" are replaced by three digits. The length does not change, so
    // the offset just computed stays right.
    text.replace(std::size_t(at.bin + 1), 3, dezasc(std::uint32_t(eq), 3));
    std::ofstream(path, std::ios::binary) << text;
}

// One row pairs the READ options and the user's answer with whether the raw bytes may show up in
// the output.
struct bin_case {
    const char* options;
    const char* answer;      // fed before READ
    bool bytes_sent;
    const char* expect;
};

// The same pairing of fixture and table as above, here for messages with a binary part.
class ReadBinary : public ReadTest, public ::testing::WithParamInterface<bin_case> {};

TEST_P(ReadBinary, TheBinaryPartIsHandedOverOnlyAfterOK) {
    static bin_case c;
    c = GetParam();
    static std::string out;
    script_feed(RADIO, "Text for Bob\r/EX\r");
    in_session([] {
        const std::string name = store('P', "DL2XYZ Picture");
        // The length is given because the bytes are no plain text: two control bytes, the seven
        // letters of RAWDATA and one more byte make 10, the number the "#BIN#" line shows.
        add_binary("user/dl2xyz/" + name, std::string("\x01\x02RAWDATA\xff", 10));
        become("DL2XYZ");
        // the user answers once he has seen the AutoBIN line
        if (c.answer[0])
            newprocess(0, 0, [](char*) {
                // Polls for at most 100 rounds and then answers anyway, so a "#BIN#" line that
                // never comes ends in a failed check and not in an endless wait. The process is
                // started before read_cmd, which needs the answer while it is running.
                for (int i = 0; i < 100 && script_output(RADIO).find("#BIN#") == std::string::npos; ++i)
                    wdelay(100);
                script_feed(RADIO, c.answer);
            }, "answer");
        char args[40];
        // Without options the line begins with a blank, as in " DL2XYZ 1", and READ has to accept
        // that.
        std::snprintf(args, sizeof args, "%s DL2XYZ 1", c.options);
        read_cmd(args);
        out = seen();
    });
    EXPECT_NE(out.find(c.expect), std::string::npos) << out;
    // Checks both directions: the bytes must appear after "#OK#" and must be absent after
    // "#ABORT#" or with -X.
    EXPECT_EQ(out.find("RAWDATA") != std::string::npos, c.bytes_sent) << out;
    EXPECT_NE(out.find("Text for Bob"), std::string::npos) << out;
}

// With -X no answer is fed, so READ must not wait for one; it shows the record as an ordinary line
// behind "*** ".
INSTANTIATE_TEST_SUITE_P(
    Table, ReadBinary,
    ::testing::Values(bin_case{"", "#OK#\r", true, "BIN-TX OK "},
                      bin_case{"", "#ABORT#\r", false, "Binary transfer not accepted"},
                      bin_case{"-X", "", false, "*** #BIN#10#|12345#$00000000#pic.bin"}));

TEST_F(ReadTest, AnEmptiedTmpBoardLeavesTheTree) {
    static int removed, kept, refused, left;
    in_session([] {
        makeboard("/", "TMP", 30, 1);
        makeboard("TMP", "ABC", 30, 1);
        makeboard("TMP", "DEF", 30, 1);
        std::filesystem::create_directories("info/tmp/abc");
        // An empty index file alone does not count as content, so this directory can go, while the
        // mail file in the next one keeps its directory.
        write_file("info/tmp/abc/list.vmr", "");
        write_file("info/tmp/def/aaaaaaa", "x");
        removed = rmemptydir("info/tmp/abc");
        kept = rmemptydir("info/tmp/def");
        // The TMP directory itself must be refused, whatever it holds.
        refused = rmemptydir("info/tmp/");
        // Looked up after the removal: 0 means that the board has left the tree along with its
        // directory.
        left = findboard("TMP/ABC");
    });
    EXPECT_EQ(left, 0);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(kept, 0);
    EXPECT_EQ(refused, 0);
    EXPECT_FALSE(std::filesystem::exists("info/tmp/abc"));
    EXPECT_TRUE(std::filesystem::exists("info/tmp/def"));
}

} // namespace
} // namespace vm::test
