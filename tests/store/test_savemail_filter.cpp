// The message filter of M_FILTER: run directly with (program, mail file) as
// its arguments, its exit code keeping, dropping or holding the message.
#include "store/test_mailfile_fixture.h"

#include <sys/stat.h>

namespace vm::test {
namespace {

// A path with a blank and shell characters: only a direct run finds it.
constexpr const char* FILTERDIR = "my filter;(x)";
// The directory part has to stay equal to FILTERDIR, which SetUp() creates before it writes the
// script.
constexpr const char* FILTER = "my filter;(x)/check.sh";

class MFilter : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        std::filesystem::create_directory(FILTERDIR);
        // The script writes its argument count, its own path and each argument on a line of
        // args.txt, then exits with the code found in rc.txt. A test thus picks the exit code by
        // writing a file and need not change the script. Both names are relative, so the script
        // has to run in the test's directory.
        write_file(FILTER,
                   "#!/bin/sh\n"
                   "printf '%s\\n' \"$#\" \"$0\" \"$@\" > args.txt\n"
                   "exit $(cat rc.txt)\n");
        ::chmod(FILTER, 0755);
        std::snprintf(par.m_filter, sizeof par.m_filter, "%s", FILTER);
    }
};

// Carries the result of mbsend() out of the session, since send_bulletin() returns nothing.
int& sent() {
    static int r;
    return r;
}

void send_bulletin()
{
    session_t* s = cursession();
    makeboard("/", "ALL", 30, 1);
    s->msgtype = 'B';
    s->job = J_SEND;
    sent() = mbsend("ALL @ WW Filtered", 1);
}

// An exit code, the number of messages it leaves stored, and the first flag of a stored one. The
// flag is 0 for a dropped message and is then not compared.
struct filtercase {
    const char* rc;
    int stored;
    char hold;
};

TEST_F(MFilter, RunsWithProgramAndMailFileAsItsOnlyArguments) {
    // Code 1 drops the message and 2 stores it with the hold flag M. The unassigned code 7 acts
    // like 0, so a filter that fails in some other way loses no mail.
    const filtercase cases[] = {{"0", 1, '!'}, {"1", 0, 0}, {"2", 1, 'M'}, {"7", 1, '!'}};
    for (const filtercase& c : cases) {
        SCOPED_TRACE(c.rc);
        // Each round starts without boards, mails and old arguments, so the counts below belong to
        // this round alone. The trace directory is left, as the log is counted over all rounds.
        std::filesystem::remove_all("info");
        std::filesystem::remove("bulletin.vmr");
        std::filesystem::remove("args.txt");
        std::filesystem::create_directory("info");
        write_file("rc.txt", std::string(c.rc) + "\n");
        script_reset();
        script_feed(RADIO, "text\r/EX\r");
        in_session(send_bulletin);

        EXPECT_EQ(sent(), c.stored);
        const auto names = mailfiles("info/all");
        ASSERT_EQ(names.size(), std::size_t(c.stored));
        const std::string args = file("args.txt");
        ASSERT_EQ(args.rfind("1\n" + std::string(FILTER) + "\ninfo/all/", 0), 0u) << args;
        // With the 22 characters of FILTER this is 2 + 22 + 1 + 9 + 8 = 42. The 8 are a file name
        // of 7 characters and its line end, so nothing may follow the name.
        EXPECT_EQ(args.size(), std::string("1\n").size() + std::strlen(FILTER) + 1 +
                                   std::string("info/all/").size() + 8);
        if (!c.stored) {
            EXPECT_FALSE(std::filesystem::exists("info/all/list.vmr"));
            continue;
        }
        const std::string mail = file("info/all/" + names[0]);
        EXPECT_NE(mail.find(std::string(" |B") + c.hold + "!!!!"), std::string::npos);
        const std::string list = file("info/all/list.vmr");
        ASSERT_EQ(list.size(), std::size_t(INDEXRECORD));
        EXPECT_EQ(list[61], 'B');
        EXPECT_EQ(list[62], c.hold);
    }
    // the log keeps the command line with the shell's characters replaced
    const std::string log = file("trace/m_filter.vmr");
    // One entry for each of the four rounds, the dropped message included. The parentheses became
    // brackets, while the blank and the semicolon stay.
    EXPECT_EQ(count_of(log, "my filter;[x]/check.sh info/all/"), 4) << log;
}

// A wrong path in the configuration must not stop mail: the message is stored as if there were no
// filter.
TEST_F(MFilter, AMissingProgramIsTracedAndTheMessageKept) {
    std::snprintf(par.m_filter, sizeof par.m_filter, "%s", "nothere/filter");
    script_feed(RADIO, "text\r/EX\r");
    in_session(send_bulletin);
    EXPECT_EQ(sent(), 1);
    EXPECT_EQ(mailfiles("info/all").size(), 1u);
    EXPECT_NE(traced().find("m_filter 'nothere/filter' not found!"), std::string::npos) << traced();
}

} // namespace
} // namespace vm::test
