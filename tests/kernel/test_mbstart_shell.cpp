// Operating-system commands of a session: output caught and sent, the command
// text never seen by a shell, failures not sent, and the box running on while
// a command waits.
#include "users/test_login_fixture.h"

#include "kernel/mbstart.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vm::test {
namespace {

namespace fs = std::filesystem;

std::string g_command;
int g_mode = 0;
int g_status = -99;

void shell_task(char*) { g_status = dosshell(g_command.c_str(), g_mode); }

class Shell : public LoginTest {
protected:
    std::string shell(const std::string& command, int mode = 0) {
        g_command = command;
        g_mode = mode;
        g_status = -99;
        script_reset();
        session(shell_task);
        return radio();
    }
};

struct shell_case {
    const char* command;
    int status;
    const char* output;      // what the user gets
};

const shell_case shell_cases[] = {
    {"echo hello", 0, "hello\n"},
    {"echo a;b", 0, "a;b\n"},                                   // no command separator
    {"echo $(id) `id` $HOME", 0, "$(id) `id` $HOME\n"},         // no substitution
    {"echo x | tr x y > out.txt && rm -rf out", 0, "x | tr x y > out.txt && rm -rf out\n"},
    {"echo   spaced    words", 0, "spaced words\n"},
    {"false", 1, ""},
    {"no-such-command-velomar", 127, ""},
    {"", -1, ""},
};

TEST_F(Shell, RunsTheWordsAsArgumentsAndSendsTheOutput) {
    for (const shell_case& c : shell_cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(shell(c.command), c.output);
        EXPECT_EQ(g_status, c.status);
    }
    EXPECT_FALSE(fs::exists("out.txt"));
    EXPECT_TRUE(fs::is_empty("temp"));          // the capture files are gone
}

TEST_F(Shell, SendsTheOutputBeforeTheErrorOutputOnlyOnSuccess) {
    write_file("both.sh", "#!/bin/sh\necho out1\necho err1 >&2\necho out2\nexit ${1:-0}\n");
    chmod("both.sh", 0755);
    EXPECT_EQ(shell("./both.sh"), "out1\nout2\nerr1\n");
    EXPECT_EQ(g_status, 0);
    EXPECT_EQ(shell("./both.sh 3"), "");
    EXPECT_EQ(g_status, 3);
}

TEST_F(Shell, TheInteractiveModeIsRefusedWithAClearLine) {
    EXPECT_EQ(shell("sh", 1), "Interactive shell not available on this console.\n");
    EXPECT_EQ(g_status, -1);
}

// The command waits for a writer on a FIFO; only another task of the box
// writes it, so the command can only end when the box kept running.
// Opens the FIFO for writing once the command reads it; the bound is only a
// guard against a command that never starts.
int open_writer() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int fd = -1;
    while (fd < 0 && std::chrono::steady_clock::now() < limit) {
        fd = open("pipe.fifo", O_WRONLY | O_NONBLOCK);
        if (fd < 0) wdelay(100);
    }
    return fd;
}

void fifo_writer(char*) {
    const int fd = open_writer();
    if (fd < 0) return;
    const char text[] = "from another task\n";
    ssize_t w = write(fd, text, sizeof text - 1);
    (void)w;
    close(fd);
}

TEST_F(Shell, TheBoxRunsOnWhileACommandWaits) {
    ASSERT_EQ(mkfifo("pipe.fifo", 0600), 0);
    g_command = "cat pipe.fifo";
    g_mode = 0;
    run([](char*) {
        const int shell = newprocess(TF_SESSION, RADIO, shell_task, "shell");
        const int writer = newprocess(0, 0, fifo_writer, "writer");
        while (tcbof(shell) || tcbof(writer)) wdelay(100);
    });
    EXPECT_EQ(g_status, 0);
    EXPECT_EQ(radio(), "from another task\n");
}

TEST_F(Shell, AKilledTaskLeavesNoCommandBehind) {
    ASSERT_EQ(mkfifo("pipe.fifo", 0600), 0);
    g_command = "cat pipe.fifo";
    g_status = -99;
    run([](char*) {
        const int shell = newprocess(TF_SESSION, RADIO, shell_task, "shell");
        // Until the command has opened the FIFO there is no reader.
        const int fd = open_writer();
        killtask(shell, 0);
        while (tcbof(shell)) wdelay(100);
        if (fd >= 0) close(fd);
    });
    const int fd = open("pipe.fifo", O_WRONLY | O_NONBLOCK);
    EXPECT_EQ(fd, -1);                           // no reader left
    EXPECT_EQ(errno, ENXIO);
    if (fd >= 0) close(fd);
    EXPECT_EQ(g_status, -99);                    // dosshell never returned
    EXPECT_TRUE(fs::is_empty("temp"));
}

} // namespace
} // namespace vm::test
