// Saving "init.vmr": a box without a valid call never overwrites an existing
// file, a failed write leaves the old file and its backup as they were, and
// the sysop fallback sets a parameter, saves and shows the saved line.
#include "config/params.h"
#include "param_home.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>

namespace vm::test {
namespace {

// Checks when a save may replace init.vmr, and what remains when it can't. This text is the usual
// starting file: its box call is valid, so it may be saved, and it is not in the canonical layout,
// so an untouched file can be told from a rewritten one. Failures are provoked through the file
// system, first with a directory in place of the temporary file, then with a size limit on the
// process. The remaining tests send sysop lines through parcommand() and compare the shown text
// with the line saved.
const std::string configured = "boxaddress db0xyz.#bay.deu.eu\npaclen 100\n";

class Parsave : public ParamHome {};

struct nocall_case {
    const char* file;
};

const nocall_case nocall_cases[] = {
    {"paclen 100\n"},                          // the default MYCALL is no call sign
    {"boxaddress 1abc.#bay\npaclen 100\n"},
    {"boxaddress .#bay\n"},
};

TEST_F(Parsave, InvalidBoxCallNeverOverwritesExistingFile)
{
    for (const auto& c : nocall_cases) {
        SCOPED_TRACE(c.file);
        put("init.vmr", c.file);
        clear_traces();
        parload();
        EXPECT_EQ(slurp("init.vmr"), c.file);
        EXPECT_FALSE(exists("init.bak"));
        EXPECT_FALSE(exists("init.$$$"));
        EXPECT_EQ(traces(), std::vector<std::string>{"#S parsave: BOXADDR not specified, not saved"});
        // A direct save is refused as well and reports it with 0.
        EXPECT_EQ(parsave(), 0);
    }
}

TEST_F(Parsave, InvalidBoxCallBySysopIsNotSaved)
{
    hooks.output = [](const char*) {};
    put("init.vmr", "paclen 100\n");
    // No load here: the box call is the default MYCALL, which is not valid. The command still
    // returns 1 and changes par, but the file keeps its old text.
    par = params_t{};
    EXPECT_EQ(parcommand("paclen 120"), 1);
    EXPECT_EQ(par.paclen, 120);
    EXPECT_EQ(slurp("init.vmr"), "paclen 100\n");
}

TEST_F(Parsave, TempFileThatCannotBeCreatedKeepsEverything)
{
    put("init.vmr", configured);
    put("init.bak", "older\n");
    // A directory of this name can't be opened for writing, so the save fails before init.vmr or
    // init.bak is touched.
    std::filesystem::create_directory("init.$$$");
    clear_traces();
    parload();
    EXPECT_EQ(slurp("init.vmr"), configured);
    EXPECT_EQ(slurp("init.bak"), "older\n");
    EXPECT_EQ(traces(), std::vector<std::string>{"#S mbparsave: fopen errno=21"});   // EISDIR
}

// The file system refuses the file part-way through (a full disk).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default SIGXFSZ ends the process. With the signal ignored, the write over the limit
        // fails with EFBIG instead, which the save can report.
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lim = old_;
        // Only the soft limit is lowered; the hard limit stays, so the destructor may raise the
        // soft one again without privileges.
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit()
    {
        // The limit goes back before the signal handler, so there is no moment with the low limit
        // and the default action together.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

TEST_F(Parsave, FailedWriteKeepsOldFileAndBackup)
{
    put("init.vmr", configured);
    put("init.bak", "older\n");
    clear_traces();
    {
        // 300 bytes are fewer than the complete parameter file needs, so the save breaks off
        // part-way. The limit covers all files the process writes, hence the narrow block: it is
        // lifted before the checks.
        FileSizeLimit limit(300);
        parload();
    }
    EXPECT_EQ(slurp("init.vmr"), configured);
    EXPECT_EQ(slurp("init.bak"), "older\n");
    EXPECT_FALSE(exists("init.$$$"));
    EXPECT_EQ(traces(), std::vector<std::string>{"#S mbparsave: errno=27"});   // EFBIG
    EXPECT_EQ(par.paclen, 100);    // the load itself stands
}

TEST_F(Parsave, SaveKeepsPreviousFileAsBackup)
{
    hooks.output = [](const char*) {};
    put("init.vmr", configured);
    parload();
    // Taken after the load, which has already rewritten the file; this text, not configured, is
    // what the next save must back up.
    const std::string first = slurp("init.vmr");
    ASSERT_EQ(parcommand("paclen 200"), 1);
    EXPECT_EQ(slurp("init.bak"), first);
    EXPECT_NE(slurp("init.vmr").find("\npaclen 200\n"), std::string::npos);
}

std::string shown;

struct command_case {
    const char* line;
    int result;
    const char* output;
    const char* saved;     // a line the file must hold afterwards, or null
};

// The output shows the value after correction, so "paclen 30" answers with 0. The saved line may
// belong to another key: a valid boxaddress also turns disable to 0. In the boxheader row the line
// feed becomes a blank, so "disable 0" stays part of the header text and the file keeps "disable
// 1".
const command_case command_cases[] = {
    {"userquota 5", 1, "userquota 5\n", "userquota 5"},
    {"USERQ=7", 1, "userquota 7\n", "userquota 7"},
    {"  tr 2", 1, "tracelevel 2\n", "tracelevel 2"},
    {"paclen 30", 1, "paclen 0\n", "paclen 0"},
    {"maxp 300", 1, "maxpaclen 256\n", "maxpaclen 256"},
    {"mycall db0xyz-5", 1, "mycall DB0XYZ-5\n", "mycall DB0XYZ-5"},
    {"boxaddress db0new.#bay", 1, "boxaddress DB0NEW.#BAY\n", "disable 0"},
    {"boxheader Box\ndisable 0", 1, "boxheader Box disable 0\n", "disable 1"},
    {"nosuchcommand 1", 0, "", nullptr},
    {"nosuchcommand", 0, "", nullptr},
};

TEST_F(Parsave, SysopLineSetsSavesAndShows)
{
    hooks.output = [](const char* text) { shown += text; };
    for (const auto& c : command_cases) {
        SCOPED_TRACE(c.line);
        put("init.vmr", configured);
        parload();
        // Read after the load has rewritten the file, so a refused command can be compared with
        // exactly this state.
        const std::string before = slurp("init.vmr");
        shown.clear();
        EXPECT_EQ(parcommand(c.line), c.result);
        EXPECT_EQ(shown, c.output);
        if (c.saved) {
            // The line feeds on both sides make this match a whole line; "paclen 0" would
            // otherwise be found inside "minpaclen 0".
            EXPECT_NE(slurp("init.vmr").find(std::string("\n") + c.saved + "\n"), std::string::npos);
        } else {
            EXPECT_EQ(slurp("init.vmr"), before);
        }
    }
}

TEST_F(Parsave, SysopLineShowsOnStdoutWithoutOutputHook)
{
    put("init.vmr", configured);
    parload();
    // Capturing starts after the load, so only the output of the command is compared.
    testing::internal::CaptureStdout();
    EXPECT_EQ(parcommand("sysopb 1"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "sysopbell 1\n");
}

} // namespace
} // namespace vm::test
