// Level 4 ends the process with exit code 1 and the fatal text shown at exit,
// also while the box is stopping.
#include "test_trace_support.h"

namespace vm::test {
namespace {

using TraceFatal = TraceHome;

TEST_F(TraceFatal, Level4ExitsWithTheFatalText) {
    EXPECT_EXIT(trace(4, "bidinit", "fopen errno=%d %s", 2, "bids2.vmr"),
                testing::ExitedWithCode(1),
                "unrecoverable error condition:\n    bidinit: fopen errno=2 bids2.vmr\n");
    // The child shared this directory: the line reached the log before the exit.
    EXPECT_EQ(slurp("trace/syslog.vmr"), STAMP + " SYSTEM: #A bidinit: fopen errno=2 bids2.vmr\r\n");
}

TEST_F(TraceFatal, FatalTextHoldsAtMost58Characters) {
    std::string msg(100, 'h');
    // "desktop: " and the first 49 characters of the message.
    EXPECT_EXIT(trace(4, "desktop", "%s", msg.c_str()), testing::ExitedWithCode(1),
                "\n    desktop: " + std::string(49, 'h') + "\n");
}

TEST_F(TraceFatal, Level4StillExitsWhileTheBoxStops) {
    box.stop = true;
    EXPECT_EXIT(trace(4, "desktop", "heap corrupted"), testing::ExitedWithCode(1),
                "\n    desktop: heap corrupted\n");
    EXPECT_FALSE(exists("trace/syslog.vmr"));
}

} // namespace
} // namespace vm::test
