// The program as a sysop starts it: options, the home directory, SIGTERM.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Falls back to the current directory when VELOMAR_BIN_DIR is not set.
std::string velomar() {
    const char* dir = getenv("VELOMAR_BIN_DIR");
    return std::string(dir ? dir : ".") + "/velomar";
}

struct result {
    // The raw value from waitpid, which has to be taken apart with WIFEXITED and WEXITSTATUS.
    int status;
    std::string out;
};

// Runs velomar with the arguments in a fresh home directory; with sig > 0 it
// is sent that signal once `ready` exists in the home directory.
result run_box(const fs::path& home, std::vector<std::string> args, int sig = 0, const char* ready = nullptr) {
    int pipefd[2];
    EXPECT_EQ(pipe(pipefd), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipefd[1], 1);
        dup2(pipefd[1], 2);
        close(pipefd[0]);
        setenv("VELOMAR_HOME", home.c_str(), 1);
        std::vector<char*> argv;
        std::string prog = velomar();
        argv.push_back(prog.data());
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(prog.c_str(), argv.data());
        // Reached only if execv fails, as it does not return otherwise. _exit skips the exit
        // handlers and stream buffers that the child inherited from the test program.
        _exit(127);
    }
    // As long as the parent keeps a write end open, read cannot report end of file and the loop
    // below would hang.
    close(pipefd[1]);
    if (sig) {
        // Waits at most 500 times 10 ms, about five seconds, and then sends the signal even if the
        // marker has not appeared.
        for (int i = 0; i < 500 && !fs::exists(home / ready); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kill(pid, sig);
    }
    std::string out;
    char buf[4096];
    // The pipe is emptied before waitpid. A child that writes more than the pipe can hold would
    // block, and a parent already waiting for it would block as well.
    for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;) out.append(buf, std::size_t(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {status, out};
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the template must be a writable array and
        // not a string literal.
        char tmpl[] = "/tmp/vmhome.XXXXXX";
        home = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(home); }
    fs::path home;
};

TEST_F(Startup, UnknownOptionPrintsUsageAndExitsZero) {
    const result r = run_box(home, {"/X"});
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
    EXPECT_NE(r.out.find(" [/C] [/M] [/F]\n /C  use only 25 display lines"), std::string::npos);
    EXPECT_FALSE(fs::exists(home / "trace"));   // the box did not start
}

TEST_F(Startup, FilesOptionCountsAndLeavesNoTestFiles) {
    for (const char* opt : {"/F", "-f"}) {
        SCOPED_TRACE(opt);
        const result r = run_box(home, {opt});
        ASSERT_TRUE(WIFEXITED(r.status));
        EXPECT_EQ(WEXITSTATUS(r.status), 0);
        EXPECT_NE(r.out.find("FILES=100\n"), std::string::npos);
        // Both spellings run in the same home directory, so this also makes sure that the second
        // run starts with an empty one.
        EXPECT_TRUE(fs::is_empty(home));
    }
}

TEST_F(Startup, HeadlessBoxCreatesItsDirectoriesAndStopsOnSigterm) {
    const result r = run_box(home, {"/N"}, SIGTERM, "fwd/wlog");
    // A process killed by the default action of SIGTERM would not count as exited, so this shows
    // that the signal was handled and led to an orderly end.
    ASSERT_TRUE(WIFEXITED(r.status)) << r.out;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.out;
    for (const char* d : {"log", "trace", "temp", "fwd", "fwd/export", "fwd/import", "msg", "fwd/fbb", "fwd/wlog"})
        EXPECT_TRUE(fs::is_directory(home / d)) << d;
}

} // namespace
