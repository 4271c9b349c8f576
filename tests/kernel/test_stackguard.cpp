// A task that overruns its stack ends the process with the stack exit code
// and a report, whether the guard byte or the guard page catches it.
#include "kernel/kernel_fixture.h"

#include <cstring>

namespace vm::test {
namespace {

using StackGuard = KernelTest;

volatile int g_sink;
int recurse(int depth) {
    char frame[512];
    memset(frame, depth, sizeof frame);
    setfuncname("recurse");          // the guard-byte check
    g_sink = frame[depth % 512];
    return depth > 100000 ? 0 : recurse(depth + 1) + frame[7];
}

void overrun(char*) { g_sink = recurse(0); }

TEST_F(StackGuard, OverrunEndsTheBoxWithTheStackCode) {
#ifdef VELOMAR_ASAN
    GTEST_SKIP() << "the sanitizer reports stack overflows itself";
#endif
    EXPECT_EXIT(
        {
            install_signals();
            run(overrun);
        },
        ::testing::ExitedWithCode(EXIT_STACK), "");
    EXPECT_NE(file("trace/syslog.vmr").find("#W stack overflow"), std::string::npos);
}

} // namespace
} // namespace vm::test
