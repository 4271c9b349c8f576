// Seventy sessions at once over the link port: the real box (`velomar /N`) as
// a child process in a fresh home directory, 70 TCP connections on loopback,
// each logged in with its own call, every one of them sending a command as
// soon as the previous one's prompt has come back, for a few seconds.
//
// Reported: commands per second over all sessions, the commands of the
// slowest and of the fastest session (starvation shows as a large gap), the
// mean time from a command to its prompt, the box's processor time over the
// run, and the box's memory per session (resident set before and after the
// 70 logins, divided by 70). BENCH_LINK_SECONDS sets the length (default 5).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using clk = std::chrono::steady_clock;

constexpr int SESSIONS = 70;
const char* const COMMANDS[] = {"TIME\r", "WHOAMI\r", "USERS\r"};

// The box next to this program's build directory, unless VELOMAR_BIN_DIR says otherwise.
std::string velomar() {
    if (const char* dir = std::getenv("VELOMAR_BIN_DIR")) return std::string(dir) + "/velomar";
    return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src" / "velomar").string();
}

int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

int dial(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

long status_kb(pid_t pid, const char* key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n + 1);
    return -1;
}

// User plus system time of the process in seconds.
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> f;
    std::size_t p = close + 2;
    while (p < text.size() && f.size() < 15) {
        const std::size_t e = text.find(' ', p);
        f.push_back(text.substr(p, e - p));
        if (e == std::string::npos) break;
        p = e + 1;
    }
    if (f.size() < 13) return 0;
    // fields after the name: state(0) ... utime(11) stime(12)
    return double(std::atoll(f[11].c_str()) + std::atoll(f[12].c_str())) / double(::sysconf(_SC_CLK_TCK));
}

struct session {
    int fd = -1;
    std::string call, prompt, got;
    long done = 0;            // commands answered
    int next = 0;             // next command
    clk::time_point sent;
    double waited = 0;        // seconds from command to prompt, summed
};

class box {
public:
    box() {
        char tmpl[] = "/tmp/vmbench.XXXXXX";
        home_ = ::mkdtemp(tmpl);
        port_ = free_port();
        std::ofstream(home_ / "init.vmr") << "boxaddress DB0TST.#TEST.DEU.EU\nsysopcall DL0SYS\ndisable 0\n";
        std::ofstream(home_ / "l2ports.vmr") << "tcp 127.0.0.1:" << port_ << " link\n";
        const std::string prog = velomar(), out = (home_ / "box.out").string();
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::setenv("VELOMAR_HOME", home_.c_str(), 1);
            std::string p = prog;
            char opt[] = "/N";
            char* argv[] = {p.data(), opt, nullptr};
            ::execv(p.c_str(), argv);
            _exit(127);
        }
    }
    ~box() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            const auto end = clk::now() + std::chrono::seconds(10);
            while (::waitpid(pid_, &status, WNOHANG) != pid_) {
                if (clk::now() > end) {
                    ::kill(pid_, SIGKILL);
                    ::waitpid(pid_, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        std::error_code ec;
        fs::remove_all(home_, ec);
    }
    // Waits until the port answers and the mailbox start is through.
    bool ready() {
        const auto end = clk::now() + std::chrono::seconds(10);
        while (clk::now() < end) {
            const int fd = dial(port_);
            if (fd >= 0) {
                ::close(fd);
                if (fs::exists(home_ / "users4.vmr")) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    pid_t pid() const { return pid_; }
    int port() const { return port_; }

private:
    fs::path home_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// Reads what came; true when the session's prompt is at the end of what it got.
bool read_prompt(session& s) {
    char buf[8192];
    for (;;) {
        const ssize_t k = ::recv(s.fd, buf, sizeof buf, 0);
        if (k <= 0) break;
        s.got.append(buf, std::size_t(k));
    }
    const std::size_t at = s.got.find(s.prompt);
    if (at == std::string::npos) {
        if (s.got.size() > 4096) s.got.erase(0, s.got.size() - 64);
        return false;
    }
    s.got.erase(0, at + s.prompt.size());
    return true;
}

// Polls every session until each has seen its prompt once or the time is up;
// returns the sessions still without one.
std::size_t until_all_prompted(std::vector<session>& ss, int seconds) {
    std::vector<bool> seen(ss.size(), false);
    std::size_t left = ss.size();
    const auto end = clk::now() + std::chrono::seconds(seconds);
    std::vector<pollfd> fds(ss.size());
    while (left && clk::now() < end) {
        for (std::size_t i = 0; i < ss.size(); ++i) fds[i] = pollfd{ss[i].fd, POLLIN, 0};
        ::poll(fds.data(), fds.size(), 100);
        for (std::size_t i = 0; i < ss.size(); ++i)
            if (!seen[i] && (fds[i].revents & POLLIN) && read_prompt(ss[i])) {
                seen[i] = true;
                --left;
            }
    }
    for (std::size_t i = 0; i < ss.size(); ++i)
        if (!seen[i]) std::fprintf(stderr, "%s got only: %s\n", ss[i].call.c_str(), ss[i].got.c_str());
    return left;
}

void send_next(session& s) {
    const char* c = COMMANDS[s.next++ % 3];
    ::send(s.fd, c, std::strlen(c), MSG_NOSIGNAL);
    s.sent = clk::now();
}

void BM_LinkSessions(benchmark::State& state) {
    const char* env = std::getenv("BENCH_LINK_SECONDS");
    const int seconds = env && std::atoi(env) > 0 ? std::atoi(env) : 5;
    box b;
    if (!b.ready()) return state.SkipWithError("the box did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));    // its start settles
    const long rss_before = status_kb(b.pid(), "VmRSS:");

    std::vector<session> ss(SESSIONS);
    for (int i = 0; i < SESSIONS; ++i) {
        session& s = ss[std::size_t(i)];
        char call[8];
        std::snprintf(call, sizeof call, "DB1%c%c", 'A' + i / 26, 'A' + i % 26);
        s.call = call;
        s.prompt = "(" + s.call + ")-->";
        s.fd = dial(b.port());
        if (s.fd < 0) return state.SkipWithError("connect failed");
        const std::string line = s.call + "\r";
        ::send(s.fd, line.data(), line.size(), MSG_NOSIGNAL);
    }
    if (until_all_prompted(ss, 20)) return state.SkipWithError("not every session got its prompt");
    const long rss_after = status_kb(b.pid(), "VmRSS:");

    const double cpu0 = cpu_seconds(b.pid());
    double elapsed = 0;
    for (auto _ : state) {
        const auto start = clk::now();
        const auto end = start + std::chrono::seconds(seconds);
        for (auto& s : ss) send_next(s);
        std::vector<pollfd> fds(ss.size());
        while (clk::now() < end) {
            for (std::size_t i = 0; i < ss.size(); ++i) fds[i] = pollfd{ss[i].fd, POLLIN, 0};
            ::poll(fds.data(), fds.size(), 50);
            for (std::size_t i = 0; i < ss.size(); ++i) {
                session& s = ss[i];
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                if (!read_prompt(s)) continue;
                ++s.done;
                s.waited += std::chrono::duration<double>(clk::now() - s.sent).count();
                send_next(s);
            }
        }
        elapsed = std::chrono::duration<double>(clk::now() - start).count();
    }
    const double cpu = cpu_seconds(b.pid()) - cpu0;
    for (auto& s : ss) ::close(s.fd);

    long total = 0, slowest = ss[0].done, fastest = ss[0].done;
    double waited = 0;
    for (const auto& s : ss) {
        total += s.done;
        slowest = std::min(slowest, s.done);
        fastest = std::max(fastest, s.done);
        waited += s.waited;
    }
    state.counters["sessions"] = SESSIONS;
    state.counters["cmds_per_s"] = double(total) / elapsed;
    state.counters["slowest"] = double(slowest);
    state.counters["fastest"] = double(fastest);
    state.counters["ms_per_cmd"] = total ? 1000.0 * waited / double(total) : 0;
    state.counters["box_cpu_pct"] = 100.0 * cpu / elapsed;
    state.counters["kB_per_session"] = double(rss_after - rss_before) / SESSIONS;
    state.counters["rss_before_kB"] = double(rss_before);
    state.counters["rss_after_kB"] = double(rss_after);
    if (slowest == 0) state.SkipWithError("a session starved");
}

BENCHMARK(BM_LinkSessions)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
