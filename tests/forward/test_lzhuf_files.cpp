// The file forms of the coder: real files in a temporary directory, the
// fragment skip, and no half-written target after a failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "forward/crc.h"
#include "forward/lzhuf.h"
#include "forward/lzhuf_samples.h"

namespace {

using lzhtest::bytes;
using vm::lzh_error;
namespace fs = std::filesystem;

// Judges the coder by its return code, by error() and by what is on disk afterwards. put writes an
// input, the coder turns one path into another, and get reads the result back to compare it with
// the memory form, the original text or fixed bytes. One prepared coder with one attached CRC
// serves a whole test. SetUp has to prepare it first, since an unprepared coder refuses to work.
class LzhufFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("vm_lzh_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        ASSERT_EQ(coder.prepare(&crc), 0);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const char* name) const { return (dir / name).string(); }
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // before its path is returned. Empty data still creates a file, of length 0.
    std::string put(const char* name, const bytes& data) const
    {
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        return path(name);
    }
    // A file that cannot be opened reads as empty, so the tests ask fs::exists when a target must
    // be absent.
    bytes get(const char* name) const
    {
        std::ifstream f(path(name), std::ios::binary);
        return bytes(std::istreambuf_iterator<char>(f), {});
    }

    fs::path dir;
    // Declared before the coder, which gets its address in SetUp, and so destroyed after it.
    vm::crcfbb crc;
    vm::lzhuf coder;
};

TEST_F(LzhufFiles, RoundTripEqualsMemoryForm)
{
    bytes data = lzhtest::mail_text(20000);
    put("mail", data);
    ASSERT_EQ(coder.compress(path("mail").c_str(), path("mail.lha").c_str()), 0);
    bytes mem;
    vm::lzhuf other;
    ASSERT_EQ(other.prepare(nullptr), 0);
    ASSERT_EQ(other.compress(data, mem), 0);
    EXPECT_EQ(get("mail.lha"), mem);
    vm::crcfbb expect;
    expect.add(mem.data(), mem.size());
    // Compared before the decompression, because the same CRC object stays attached for that run.
    EXPECT_EQ(crc.value(), expect.value());

    ASSERT_EQ(coder.decompress(path("mail.lha").c_str(), path("mail.out").c_str(), 0), 0);
    EXPECT_EQ(get("mail.out"), data);
}

TEST_F(LzhufFiles, FragmentHeaderIsSkipped)
{
    bytes data = lzhtest::mail_text(3000), code;
    ASSERT_EQ(coder.compress(data, code), 0);
    bytes fragment(127, 0);
    std::memcpy(fragment.data(), "FBBHSIGN", 8);
    fragment.insert(fragment.end(), code.begin(), code.end());
    put("frag", fragment);
    ASSERT_EQ(coder.decompress(path("frag").c_str(), path("out").c_str(), 127), 0);
    EXPECT_EQ(get("out"), data);
    // Without the skip the header is read as a length of 0x48424246 ("FBBH").
    EXPECT_EQ(coder.decompress(path("frag").c_str(), path("out2").c_str(), 0), 1);
    EXPECT_EQ(coder.error(), lzh_error::bad_length);
    EXPECT_FALSE(fs::exists(path("out2")));
    // This skip lies beyond the end of the file, which holds only 127 bytes plus the code.
    EXPECT_EQ(coder.decompress(path("frag").c_str(), path("out3").c_str(), 100000), 1);
    EXPECT_FALSE(fs::exists(path("out3")));
}

TEST_F(LzhufFiles, FailuresLeaveNoTarget)
{
    bytes code;
    ASSERT_EQ(coder.compress(lzhtest::mail_text(4000), code), 0);
    // Half the code still includes the 4 length bytes, so the expected error is truncated and not
    // bad_length.
    code.resize(code.size() / 2);
    put("cut.lha", code);
    put("empty", {});
    put("one", {'x'});
    // Each case has its own target name, so a file left by one cannot be taken for another's.
    // "one" is a readable, non-empty source, which leaves the missing directory as the cause of
    // open_target.
    struct { const char* what; bool compress; std::string from, to; lzh_error expect; } cases[] = {
        {"missing source", true, path("absent"), path("t1"), lzh_error::open_source},
        {"empty source", true, path("empty"), path("t2"), lzh_error::empty_source},
        {"directory as source", true, dir.string(), path("t3"), lzh_error::read_source},
        {"target dir missing", true, path("one"), path("no/such/dir"), lzh_error::open_target},
        {"truncated code", false, path("cut.lha"), path("t4"), lzh_error::truncated},
        {"missing code file", false, path("absent"), path("t5"), lzh_error::open_source},
        {"empty code file", false, path("empty"), path("t6"), lzh_error::bad_length},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int rc = c.compress ? coder.compress(c.from.c_str(), c.to.c_str())
                            : coder.decompress(c.from.c_str(), c.to.c_str(), 0);
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(coder.error(), c.expect) << vm::lzh_errtext(coder.error());
        EXPECT_FALSE(fs::exists(c.to));
    }
}

// A sparse file stands in for a huge message: refused before any reading.
TEST_F(LzhufFiles, SourceAbove80000000BytesIsRefused)
{
    // resize_file needs an existing file, so an empty one is made first.
    put("big", {});
    fs::resize_file(path("big"), 80000001u);
    EXPECT_EQ(coder.compress(path("big").c_str(), path("big.lha").c_str()), 1);
    EXPECT_EQ(coder.error(), lzh_error::too_large);
    EXPECT_FALSE(fs::exists(path("big.lha")));
}

TEST_F(LzhufFiles, OneByteFile)
{
    put("one", {'A'});
    ASSERT_EQ(coder.compress(path("one").c_str(), path("one.lha").c_str()), 0);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(get("one.lha"), (bytes{0x01, 0x00, 0x00, 0x00, 0xE6, 0x80}));
    ASSERT_EQ(coder.decompress(path("one.lha").c_str(), path("one.out").c_str(), 0), 0);
    EXPECT_EQ(get("one.out"), bytes{'A'});
}

} // namespace
