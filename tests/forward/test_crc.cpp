// CRC objects: check values of both kinds, byte and buffer forms, the file form.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "forward/crc.h"

namespace {

// Checks two CRC classes against fixed values, against each other and across their ways of taking
// input. This helper runs a whole string through the buffer form, and the later tests use it as
// their yardstick, so the fixed values in CheckValues support them too. The file tests write their
// data into a directory made for each test and removed afterwards.
template <class Crc>
std::uint16_t crc_of(const std::string& s)
{
    Crc c;
    c.add(s.data(), s.size());
    return c.value();
}

struct check_case { const char* what; std::string text; std::uint16_t thp; std::uint16_t fbb; };

TEST(Crc, CheckValues)
{
    // The explicit length 11 keeps the two zero bytes, which a plain C string would lose. A single
    // "A" leaves 0x0041 in the thp kind, the byte itself, while the fbb kind has already mixed it.
    const check_case cases[] = {
        {"empty", "", 0x0000, 0x0000},
        {"digits", "123456789", 0xBEEF, 0x31C3},
        {"digits + two zero bytes", std::string("123456789\0\0", 11), 0x31C3, 0xDF8B},
        {"one byte", "A", 0x0041, 0x58E5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(crc_of<vm::crcthp>(c.text), c.thp);
        EXPECT_EQ(crc_of<vm::crcfbb>(c.text), c.fbb);
    }
}

// The thp kind needs two zero bytes to push the last data bits through its register; the fbb kind
// has that built in. 300 steps of 7 cover all 256 byte values.
TEST(Crc, ThpOfTextAndTwoZerosIsFbbOfText)
{
    std::string text;
    for (int i = 0; i < 300; i++)
        text.push_back(char(i * 7 + 3));
    EXPECT_EQ(crc_of<vm::crcthp>(text + std::string(2, '\0')), crc_of<vm::crcfbb>(text));
}

TEST(Crc, ByteAndBufferFormsAgree)
{
    const std::string text = "The quick brown fox\r\njumps over the lazy dog\r\n";
    vm::crcthp thp;
    vm::crcfbb fbb;
    for (char ch : text) {
        // The cast selects the single-byte form and keeps values above 127 from turning negative.
        thp.add(std::uint8_t(ch));
        fbb.add(std::uint8_t(ch));
    }
    EXPECT_EQ(thp.value(), crc_of<vm::crcthp>(text));
    EXPECT_EQ(fbb.value(), crc_of<vm::crcfbb>(text));
    EXPECT_EQ(thp.kind(), vm::crc_kind::thp);
    EXPECT_EQ(fbb.kind(), vm::crc_kind::fbb);
}

class CrcFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test name in the path keeps tests of one run out of each other's files.
        dir = std::filesystem::temp_directory_path() /
              ("vm_crc_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(const std::string& name, const std::string& bytes)
    {
        std::string path = (dir / name).string();
        // Binary mode, so that no line end is translated and positions match the string.
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }
    std::filesystem::path dir;
};

TEST_F(CrcFile, AddsFromPositionToEndAcrossPieces)
{
    std::string data;
    for (int i = 0; i < 5000; i++)          // several 1024-byte pieces and a rest
        data.push_back(char(i * 31 + i / 7));
    const std::string path = write("data", data);
    // Covers both sides of a piece boundary, the last byte, the exact end and a start beyond it;
    // the last two add nothing and still return 0.
    const long positions[] = {0, 1, 1023, 1024, 2500, 4999, 5000, 6000};
    for (long pos : positions) {
        SCOPED_TRACE(pos);
        vm::crcthp c;
        ASSERT_EQ(c.add_file(path.c_str(), pos), 0);
        // substr() throws for a start past the end, hence the test for 6000.
        std::string tail = pos < long(data.size()) ? data.substr(std::size_t(pos)) : "";
        EXPECT_EQ(c.value(), crc_of<vm::crcthp>(tail));
    }
}

TEST_F(CrcFile, ContinuesAValue)
{
    const std::string path = write("digits", "456789");
    vm::crcfbb c;
    c.add("123", 3);
    ASSERT_EQ(c.add_file(path.c_str(), 0), 0);
    // "123" from memory and "456789" from the file give the check value of all nine digits.
    EXPECT_EQ(c.value(), 0x31C3);
}

TEST_F(CrcFile, MissingFileIsReportedAndLeavesValue)
{
    vm::crcthp c;
    c.add("123456789", 9);
    EXPECT_EQ(c.add_file((dir / "absent").string().c_str(), 0), -1);
    EXPECT_EQ(c.value(), 0xBEEF);
    const std::string path = write("x", "abc");
    // A negative position is refused like a missing file, and the value gathered so far stays.
    EXPECT_EQ(c.add_file(path.c_str(), -1), -1);
    EXPECT_EQ(c.value(), 0xBEEF);
}

// On Linux, fopen() can open a directory for reading and only the read fails, so a successful open
// is not enough to report success.
TEST_F(CrcFile, DirectoryIsNotReadable)
{
    vm::crcfbb c;
    EXPECT_EQ(c.add_file(dir.string().c_str(), 0), -1);
    EXPECT_EQ(c.value(), 0);
}

} // namespace
