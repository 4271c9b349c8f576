// box_process.h — the box as a sysop runs it: `velomar /N` as a child process
// in a home directory of the test's, its output in "box.out"; with the helpers
// such tests share (free loopback ports, waiting on the real clock, the
// logbook of the home directory).
#pragma once

#include "kernel/kernel_fixture.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vm::test {

using steady = std::chrono::steady_clock;

// The program beside the test binaries; taken before the test changes into
// its home directory.
inline std::string velomar_program(const char* name = "velomar") {
    const char* dir = getenv("VELOMAR_BIN_DIR");
    return std::filesystem::absolute(std::filesystem::path(dir ? dir : ".") / name).string();
}

inline sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A TCP connection to a loopback port, -1 when nobody takes it.
inline int connect_loopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return fd;
    ::close(fd);
    return -1;
}

// A port number nobody listens on right now.
inline int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    ::close(fd);
    return ok ? ntohs(a.sin_port) : 0;
}

inline int ms_left(steady::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - steady::now()).count();
    return left > 0 ? int(left) : 0;
}

// Polls cond every 10 ms of real time until it holds or ms have passed.
template <class F> bool eventually(F cond, int ms = 5000) {
    const auto end = steady::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (steady::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Concatenated logbook files of a home directory.
inline std::string logbook(const std::filesystem::path& home) {
    std::string all;
    if (!std::filesystem::is_directory(home / "log")) return all;
    for (const auto& e : std::filesystem::directory_iterator(home / "log"))
        if (e.path().filename().string().rfind("log", 0) == 0 && e.path().extension() == ".vmr")
            all += file(e.path().string());
    return all;
}

// The logbook line of a call, "" when there is none yet.
inline std::string logline(const std::filesystem::path& home, const std::string& call) {
    const std::string book = "\n" + logbook(home);
    const std::size_t at = book.find("\n" + call + " ");
    if (at == std::string::npos) return "";
    const std::size_t end = book.find('\n', at + 1);
    return book.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

class box_process {
public:
    box_process() : prog_(velomar_program()) {}
    ~box_process() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    box_process(const box_process&) = delete;
    box_process& operator=(const box_process&) = delete;

    // Starts the box on home; 0 when it could not be started.
    bool start(const std::filesystem::path& home) {
        home_ = home;
        const std::string out = (home_ / "box.out").string();
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::setenv("VELOMAR_HOME", home_.c_str(), 1);
            char opt[] = "/N";
            char* argv[] = {prog_.data(), opt, nullptr};
            ::execv(prog_.c_str(), argv);
            _exit(127);
        }
        return pid_ > 0;
    }

    // SIGTERM and the exit status; -1 when the box did not end in time.
    int stop() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        if (!eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; })) return -1;
        pid_ = 0;
        return status;
    }

    std::string out() const { return file((home_ / "box.out").string()); }

private:
    std::string prog_;
    std::filesystem::path home_;
    pid_t pid_ = 0;
};

} // namespace vm::test
