// direwolf_rig.cpp — configuration, start and stop of the two modems, and the
// real-time audio relay between them.
#include "direwolf_rig.h"

#include "box_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vm::test {

namespace fs = std::filesystem;

namespace {

// The channel settings both modems share: the fastest access the channel
// allows (it is full duplex: each direction has its own audio path).
const char* const CHANNEL_SETTINGS =
    "ARATE 48000\nACHANNELS 1\nCHANNEL 0\nMODEM 9600\n"
    "TXDELAY 10\nTXTAIL 2\nPERSIST 255\nSLOTTIME 1\nFULLDUP ON\n";

bool connects(int port) {
    const int fd = connect_loopback(port);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
}

// direwolf takes only ports below the ephemeral range, so the kernel's pick
// will not do: a random free one of 20000..32767.
int modem_port() {
    static unsigned seed = unsigned(::getpid()) * 2654435761u;
    for (int tries = 0; tries < 200; ++tries) {
        seed = seed * 1103515245u + 12345u;
        const int port = 20000 + int((seed >> 8) % 12768);
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in a = loopback(port);
        const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (free) return port;
    }
    return 0;
}

bool exited(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

void send_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return;          // the modem has gone; its failure shows elsewhere
        p += k;
        n -= std::size_t(k);
    }
}

} // namespace

std::string direwolf_rig::program() {
    for (const char* p : {"/usr/bin/direwolf", "/usr/local/bin/direwolf"})
        if (::access(p, X_OK) == 0) return p;
    return "";
}

direwolf_rig::direwolf_rig(fs::path dir) : dir_(std::move(dir)) {
    a_.name = "a";
    b_.name = "b";
}

direwolf_rig::~direwolf_rig() { stop(); }

bool direwolf_rig::write_configs() {
    std::ofstream asound(dir_ / "asound.conf");
    for (const char* m : {"a", "b"})
        asound << "pcm.dw" << m << " {\n  type file\n  slave.pcm \"dwnull\"\n  file \""
               << (dir_ / (std::string(m) + ".fifo")).string() << "\"\n  format \"raw\"\n}\n";
    asound << "pcm.dwnull {\n  type null\n}\n";
    std::ofstream(dir_ / "a.conf") << "ADEVICE stdin dwa\n" << CHANNEL_SETTINGS
                                   << "MYCALL DB0TNC\nAGWPORT 0\nKISSPORT " << kiss_port_ << "\n";
    std::ofstream(dir_ / "b.conf") << "ADEVICE stdin dwb\n" << CHANNEL_SETTINGS
                                   << "MYCALL DB0TNB\nAGWPORT " << agw_port_ << "\nKISSPORT 0\n";
    return asound.good();
}

bool direwolf_rig::spawn(modem& m, const std::string& conf) {
    const fs::path fifo = dir_ / (m.name + ".fifo");
    if (::mkfifo(fifo.c_str(), 0600) != 0) return false;
    // Opened before the modem opens its end, so that it does not wait for us.
    m.audio_out = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int sv[2];
    if (m.audio_out < 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
    const std::string prog = program(), log = (dir_ / (m.name + ".log")).string();
    const std::string asound = (dir_ / "asound.conf").string(), confpath = (dir_ / conf).string();
    m.pid = ::fork();
    if (m.pid == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(sv[1], 0);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::setenv("ALSA_CONFIG_PATH", asound.c_str(), 1);
        ::execl(prog.c_str(), prog.c_str(), "-c", confpath.c_str(), "-t", "0", "-a", "0", "-q", "d",
                "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(sv[1]);
    m.audio_in = sv[0];
    return m.pid > 0;
}

std::string direwolf_rig::start() {
    if (program().empty()) return "direwolf is not installed";
    kiss_port_ = modem_port();
    agw_port_ = modem_port();
    if (!kiss_port_ || !agw_port_ || kiss_port_ == agw_port_) return "no free ports";
    if (!write_configs()) return "cannot write the configurations";
    if (!spawn(a_, "a.conf") || !spawn(b_, "b.conf")) return "cannot start direwolf";
    running_ = true;
    relay_ = std::thread([this] { relay(); });
    const bool up = eventually([&] {
        return exited(a_.pid) || exited(b_.pid) || (connects(kiss_port_) && connects(agw_port_));
    }, 10000);
    if (!up || !connects(kiss_port_) || !connects(agw_port_)) return "direwolf did not start:\n" + logs();
    return "";
}

void direwolf_rig::stop() {
    if (running_.exchange(false)) relay_.join();
    for (modem* m : {&a_, &b_}) {
        if (m->pid > 0) {
            ::kill(m->pid, SIGTERM);
            if (!eventually([&] { return exited(m->pid); }, 2000)) {
                ::kill(m->pid, SIGKILL);
                ::waitpid(m->pid, nullptr, 0);
            }
            m->pid = 0;
        }
        for (int* fd : {&m->audio_in, &m->audio_out})
            if (*fd >= 0) ::close(std::exchange(*fd, -1));
    }
}

std::string direwolf_rig::logs() const {
    return "--- direwolf A\n" + file((dir_ / "a.log").string()) + "--- direwolf B\n" +
           file((dir_ / "b.log").string());
}

// Every few milliseconds: take what the modems have played, and give each the
// samples that are due on its input since the start, the other's audio first.
void direwolf_rig::relay() {
    const auto t0 = steady::now();
    long long sent = 0;
    char buf[65536];
    while (running_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (modem* m : {&a_, &b_})
            for (ssize_t k; (k = ::read(m->audio_out, buf, sizeof buf)) > 0;)
                m->queue.insert(m->queue.end(), buf, buf + k);
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(steady::now() - t0).count();
        const long long due = (us * RATE / 1000000) * 2;
        deliver(a_, b_, due - sent);
        deliver(b_, a_, due - sent);
        sent = due;
    }
}

void direwolf_rig::deliver(modem& from, modem& to, long long bytes) {
    std::vector<char> out(std::size_t(bytes), 0);
    // Whole samples only, so the stream never slips by a byte.
    const std::size_t take = std::min(out.size(), from.queue.size() & ~std::size_t(1));
    std::copy_n(from.queue.begin(), take, out.begin());
    from.queue.erase(from.queue.begin(), from.queue.begin() + long(take));
    send_all(to.audio_in, out.data(), out.size());
}

} // namespace vm::test
