// Binary parts: an AutoBIN message stored through SEND and read back with
// its CRC, the record of a line with and without CRC, a wrong CRC, a part
// that stops short, partners that may or may not send binary parts, and a
// sysop's attached file, which must lie below the home directory.
#include "store/test_writetext_fixture.h"

#include "commands/cmdoptions.h"
#include "forward/crc.h"

#include <unistd.h>

namespace vm::test {
namespace {

// 100 bytes holding every troublesome value: NUL, CR, LF, Ctrl-Z, Ctrl-X.
std::string payload(std::size_t n = 100)
{
    std::string p;
    // 37 is odd, so the 100 values are all different before the first five are replaced. Byte 5,
    // for example, is 5 * 37 + 26 = 211.
    for (std::size_t i = 0; i < n; ++i) p += char((i * 37 + 26) & 0xFF);
    // These five writes need n to be at least 5.
    p[0] = 0;
    p[1] = '\r';
    p[2] = '\n';
    p[3] = 26;
    p[4] = 24;
    return p;
}

// Starts a fresh crcthp for each call, so results never depend on an earlier one. The tests use it
// both to build the input and to check what was stored.
unsigned crc_of(const std::string& bytes)
{
    crcthp c;
    c.add(bytes.data(), bytes.size());
    return c.value();
}

// Pads to the five digits of the AutoBIN line, so 42 becomes "00042". A 16-bit CRC is at most
// 65535 and always fits the buffer.
std::string five(unsigned v)
{
    char b[8];
    std::snprintf(b, sizeof b, "%05u", v);
    return b;
}

// The 80-byte record at `at` as its line (up to the LF), and whether the
// rest of the record is zero.
std::string record_line(const std::string& f, std::size_t at, bool& zero_r)
{
    // substr throws if `at` lies beyond the end of the file, so callers assert the file size
    // first.
    const std::string rec = f.substr(at, 80);
    const std::size_t lf = rec.find('\n');
    // A record without LF counts as not zero-filled, and the whole 80 bytes are then returned as
    // its line.
    zero_r = lf != std::string::npos && rec.find_first_not_of('\0', lf + 1) == std::string::npos;
    return rec.substr(0, lf);
}

class WritetextBinary : public AcceptTest {};

TEST_F(WritetextBinary, AnAutoBinMessageIsStoredAndReadBackWithItsCrc) {
    const std::string data = payload();
    const unsigned crc = crc_of(data);
    static std::string input;
    // The text before the #BIN# line becomes the text part. "left over" follows the 100 announced
    // bytes and must not end up in the file, which the exact size check below would show.
    input = "Here it comes\n#BIN#100#|" + five(crc) + "#$12345678#data.bin\n" + data + "left over\n";
    static long stored_eq, stored_size;
    static int result;
    in_session([] {
        session_t* s = cursession();
        input_from(input);
        s->msgtype = 'P';
        result = mbsend("DL2XYZ @ DB0BOX Binary", 1);
        // read back from the file alone
        stored_eq = stored_size = 0;
        if (parse_headerline()) {
            stored_eq = s->eqfield;
            stored_size = s->msgsize;
        }
    });
    ASSERT_EQ(result, 1) << radio();
    const auto names = mailfiles("user/dl2xyz");
    ASSERT_EQ(names.size(), 1u);
    const std::string f = file("user/dl2xyz/" + names[0]);
    EXPECT_EQ(stored_size, 100);
    ASSERT_GT(stored_eq, 0);
    // eqfield is the offset of the record: header and text come first, then the 80-byte record,
    // then the 100 raw bytes up to the end of the file.
    ASSERT_EQ(f.size(), std::size_t(stored_eq) + 80 + 100);
    // Text lines are stored with CR LF although the input had a bare LF. The binary bytes are
    // compared unchanged further down.
    EXPECT_NE(f.substr(0, std::size_t(stored_eq)).find("Here it comes\r\n"), std::string::npos);
    bool zero = false;
    EXPECT_EQ(record_line(f, std::size_t(stored_eq), zero), "#BIN#100#|" + five(crc) + "#$12345678#data.bin");
    EXPECT_TRUE(zero);
    const std::string back = f.substr(std::size_t(stored_eq) + 80);
    EXPECT_EQ(back, data);
    EXPECT_EQ(crc_of(back), crc);
    EXPECT_NE(file("user/dl2xyz/list.vmr").find("-(BIN) Binary"), std::string::npos);
    const std::string out = radio();
    char ok[64];
    // The receipt gives the same CRC twice, as five decimal digits and as four hex digits.
    std::snprintf(ok, sizeof ok, "\nBIN-RX OK %05u/%04Xh, ", crc, crc);
    EXPECT_NE(out.find("#OK#\n"), std::string::npos) << out;
    EXPECT_NE(out.find(ok), std::string::npos) << out;
}

TEST_F(WritetextBinary, AWrongCrcStoresNothing) {
    static std::string input;
    // One more than the right CRC is certain to be wrong. The mask makes 65535 wrap to 0, so the
    // value still has five digits and a valid form.
    input = "#BIN#100#|" + five((crc_of(payload()) + 1) & 0xFFFF) + "\n" + payload();
    static int result;
    in_session([] {
        input_from(input);
        cursession()->msgtype = 'P';
        result = mbsend("DL2XYZ @ DB0BOX Binary", 1);
    });
    EXPECT_EQ(mailfiles("user/dl2xyz").size(), 0u);
    EXPECT_EQ(result, 0);
    EXPECT_NE(radio().find("\nCRC-Error\n"), std::string::npos) << radio();
}

// An empty record means that no binary part is expected. Then a size of 0 stands for a message
// that was dropped, and any other size for a line kept as ordinary text.
struct bin_case {
    const char* name;
    int fwdmode;
    const char* features;
    std::string line;                 // the AutoBIN line without LF
    std::size_t bytes;                // raw bytes that follow
    long size;                        // msgsize afterwards
    std::string record;               // the record's line ("" for none)
    std::string text;                 // the text part of the file
};

// Must stay above bin_cases, as objects in one source file are initialised in the order of their
// definition and the table copies this string.
const std::string crc100 = five(crc_of(payload()));

// Where a binary line is not accepted as one, it is stored as text with a blank in front. The 17
// is that blank, the 15 characters of "#BIN#100#|" with its five digits, and the LF; "#BIN#x"
// gives 1 + 6 + 1 = 8. A line without a CRC gets the computed one in its record, placed before the
// name fields.
const bin_case bin_cases[] = {
    {"a line without CRC", 0, "", "#BIN#100", 100, 100, "#BIN#100#|" + crc100, ""},
    {"a line with a name but without CRC", 0, "", "#BIN#100#$ABCDEF01#x.bin", 100, 100,
     "#BIN#100#|" + crc100 + "#$ABCDEF01#x.bin", ""},
    {"a part that stops short", 0, "", "#BIN#100#|" + crc100, 50, 0, "", ""},
    {"a length of 0", 0, "", "#BIN#0", 0, 0, "", ""},
    {"a partner with D", 1, "D", "#BIN#100#|" + crc100, 100, 100, "#BIN#100#|" + crc100, ""},
    {"a partner with B and a personal message", 1, "B", "#BIN#100#|" + crc100, 100, 100, "#BIN#100#|" + crc100,
     ""},
    {"a partner without binary parts", 1, "F", "#BIN#100#|" + crc100, 0, 17, "", " #BIN#100#|" + crc100 + "\n"},
    {"no digit after #BIN#", 0, "", "#BIN#x", 0, 8, "", " #BIN#x\n"},
};

TEST_F(WritetextBinary, RecordsAndSenders) {
    static std::vector<body_t> got;
    static std::vector<std::string> files;
    got.clear();
    files.clear();
    in_session([] {
        session_t* s = cursession();
        for (const bin_case& c : bin_cases) {
            sender(c.fwdmode);
            // The options are rebuilt for each row from its letters. Without the reset the D of
            // one partner would still be set for the partner with only F.
            s->options = 0;
            for (const char* p = c.features; *p; ++p) s->options |= optbit(*p);
            s->msgtype = 'P';
            s->userboard = 1;
            std::strcpy(s->to, "DL2XYZ");
            std::strcpy(s->from, "DL1ABC");
            std::string in = c.line + "\n" + payload().substr(0, c.bytes);
            // Ctrl-Z ends a partner's message. The user rows simply run to the end of the input.
            if (c.fwdmode) in += "\x1a";
            got.push_back(receive_body(in));
            // The file is read inside the loop because the next row is received into the same
            // temp/mail.
            files.push_back(file("temp/mail"));
        }
    });
    ASSERT_EQ(got.size(), std::size(bin_cases));
    for (std::size_t i = 0; i < got.size(); ++i) {
        const bin_case& c = bin_cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(got[i].msgsize, c.size);
        if (c.record.empty()) {
            // For dropped messages only the size is checked, not what is left of the text.
            if (c.size) {
                EXPECT_EQ(got[i].text, c.text);
            }
            continue;
        }
        EXPECT_EQ(got[i].kind, 'B');
        // The fixed 100 holds for every row that gets this far, since each row with a record sends
        // 100 bytes.
        ASSERT_EQ(files[i].size(), std::size_t(got[i].eqfield) + 80 + 100);
        bool zero = false;
        EXPECT_EQ(record_line(files[i], std::size_t(got[i].eqfield), zero), c.record);
        EXPECT_TRUE(zero);
        EXPECT_EQ(files[i].substr(std::size_t(got[i].eqfield) + 80), payload());
    }
}

// The refusal of a partner's bulletin must appear in the reject log with its BID, so that s->bid
// has to be set before the body is received.
TEST_F(WritetextBinary, AConfiguredPartnersCrcErrorIsLogged) {
    static std::string input;
    input = "#BIN#100#|" + five((crc_of(payload()) + 1) & 0xFFFF) + "\n" + payload();
    static body_t b;
    in_session([] {
        session_t* s = cursession();
        sender(1, "DB0ABC");
        s->options = optbit('D');
        s->msgtype = 'B';
        std::strcpy(s->to, "ALL");
        std::strcpy(s->from, "DL1ABC");
        std::strcpy(s->bid, "BINCRC0001");
        b = receive_body(input);
    });
    EXPECT_EQ(b.msgsize, 0);
    EXPECT_NE(file("trace/rejlog.vmr").find("$BINCRC0001   bin crc"), std::string::npos) << file("trace/rejlog.vmr");
    EXPECT_NE(radio().find("|"), std::string::npos);
}

// ---- .attach ----------------------------------------------------------------------------

struct attach_case {
    const char* name;
    // Decides whether .attach is a command at all. From an ordinary user the line is kept as text.
    bool sysop;
    const char* line;
    bool binary;                      // the file became the binary part
    const char* told;                 // what the user was told, or null
    const char* text;                 // the text part afterwards
};

// The first row also covers a backslash as separator and blanks after the name. In the failing
// sysop rows the .attach line itself disappears, the user is told why, and the text goes on with
// "after". Paths that lead out of the home get the same "not found" as a missing file.
const attach_case attach_cases[] = {
    {"a sysop's file", true, ".attach files\\pic.bin   ", true, nullptr, "before\n"},
    {"a user's .attach is text", false, ".attach files/pic.bin", false, nullptr,
     "before\n.attach files/pic.bin\nafter\n"},
    {"no file name", true, ".attach    ", false, "\".attach\" without a filename is not working.\n",
     "before\nafter\n"},
    {"a missing file", true, ".attach files/none.bin", false, "File files/none.bin not found.\n",
     "before\nafter\n"},
    {"an absolute path", true, ".attach /etc/passwd", false, "File /etc/passwd not found.\n", "before\nafter\n"},
    {"a path out of the home", true, ".attach files/../../x.bin", false, "File files/../../x.bin not found.\n",
     "before\nafter\n"},
    {"a link out of the home", true, ".attach files/out.bin", false, "File files/out.bin not found.\n",
     "before\nafter\n"},
    {"a directory", true, ".attach files", false, "File files not found.\n", "before\nafter\n"},
};

TEST_F(WritetextBinary, ASysopAttachesAFileBelowTheHome) {
    std::filesystem::create_directories("files");
    write_file("files/pic.bin", payload());
    // The file really exists outside the home, so the row with files/../../x.bin is refused for
    // its place and not for being absent.
    write_file("../x.bin", "outside");
    ::symlink("/etc/hostname", "files/out.bin");
    static std::vector<body_t> got;
    static std::vector<std::string> files, told;
    got.clear();
    files.clear();
    told.clear();
    in_session([] {
        session_t* s = cursession();
        for (const attach_case& c : attach_cases) {
            sender(0, "DL1ABC", c.sysop);
            s->msgtype = 'P';
            s->userboard = 1;
            std::strcpy(s->to, "DL2XYZ");
            const std::size_t before = radio().size();
            got.push_back(receive_body("before\n" + std::string(c.line) + "\nafter\n/ex\n"));
            flushout();
            files.push_back(file("temp/mail"));
            told.push_back(radio().substr(before));
        }
    });
    // Done before the first ASSERT, which returns from the test on failure and would leave the
    // file behind.
    std::filesystem::remove("../x.bin");
    ASSERT_EQ(got.size(), std::size(attach_cases));
    for (std::size_t i = 0; i < got.size(); ++i) {
        const attach_case& c = attach_cases[i];
        SCOPED_TRACE(c.name);
        if (c.told) {
            EXPECT_NE(told[i].find(c.told), std::string::npos) << told[i];
        }
        if (!c.binary) {
            EXPECT_EQ(got[i].text, c.text);
            // An eqfield of 0 means that the message has no binary part.
            EXPECT_EQ(got[i].eqfield, 0);
            continue;
        }
        EXPECT_EQ(got[i].msgsize, 100);
        ASSERT_EQ(files[i].size(), std::size_t(got[i].eqfield) + 80 + 100);
        // Seven is the length of "before\n", the text received ahead of the attached file.
        EXPECT_EQ(lf_text("temp/mail").substr(0, 7), c.text);
        bool zero = false;
        const std::string line = record_line(files[i], std::size_t(got[i].eqfield), zero);
        // rfind with position 0 tests for a prefix. The record made for an attached file writes
        // its length with five digits, 00100, unlike the #BIN#100 lines above; the field after
        // "#$" is left unchecked.
        EXPECT_EQ(line.rfind("#BIN#00100#|" + crc100 + "#$", 0), 0u) << line;
        // Only the last part of the path is recorded: eight characters, "#pic.bin", without the
        // directory.
        EXPECT_EQ(line.substr(line.size() - 8), "#pic.bin");
        EXPECT_EQ(files[i].substr(std::size_t(got[i].eqfield) + 80), payload());
    }
}

} // namespace
} // namespace vm::test
