// agw_client.cpp — the AGW frames: a 36-byte header (radio port, kind, PID,
// two 10-byte calls, the data length little-endian), then the data.
#include "agw_client.h"

#include <cstring>
#include <poll.h>

namespace vm::test {

namespace {

// Offsets used below: kind at 4, PID at 6, calls at 8 and 18, data length at 28 to 31. Data starts
// right behind the header.
constexpr std::size_t HEADER = 36;
constexpr unsigned char PID_TEXT = 0xF0;
constexpr std::size_t MAX_DATA = 2048;    // the modem refuses more at once

// Copies at most 9 of the 10 bytes, so the zero already in the header ends the call.
void put_call(std::string& h, std::size_t at, const std::string& call) {
    std::memcpy(&h[at], call.data(), std::min<std::size_t>(call.size(), 9));
}

// Cuts at the first zero byte; a field without one is returned with all ten characters.
std::string get_call(const std::string& h, std::size_t at) {
    const std::string field = h.substr(at, 10);
    return field.substr(0, field.find('\0'));
}

} // namespace

agw_client::~agw_client() {
    if (fd_ >= 0) ::close(fd_);
}

bool agw_client::open(int port, int ms) {
    return eventually([&] { return (fd_ = connect_loopback(port)) >= 0; }, ms);
}

void agw_client::put(char kind, const std::string& from, const std::string& to, const std::string& data) {
    std::string h(HEADER, '\0');
    h[4] = kind;
    h[6] = char(PID_TEXT);
    put_call(h, 8, from);
    put_call(h, 18, to);
    const std::uint32_t n = std::uint32_t(data.size());
    // Lowest byte first: a length of 300 goes out as 0x2C, 0x01, 0, 0.
    for (int i = 0; i < 4; ++i) h[28 + i] = char(n >> (8 * i));
    h += data;
    // send may take only part of the frame, so the loop goes on from off. MSG_NOSIGNAL turns a
    // closed connection into an error instead of a SIGPIPE that would end the test process.
    for (std::size_t off = 0; off < h.size();) {
        const ssize_t k = ::send(fd_, h.data() + off, h.size() - off, MSG_NOSIGNAL);
        if (k <= 0) return;
        off += std::size_t(k);
    }
}

// Uses up buffered bytes before it polls, since one recv can bring several frames or a part of
// one. An incomplete frame stays in inbuf_ for the next call.
bool agw_client::read_frame(int ms) {
    const auto end = steady::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (inbuf_.size() >= HEADER) {
            std::uint32_t n = 0;
            // The cast through uint8_t prevents sign extension: a byte 0xC8 has to count as 200.
            for (int i = 0; i < 4; ++i) n |= std::uint32_t(std::uint8_t(inbuf_[28 + i])) << (8 * i);
            if (inbuf_.size() >= HEADER + n) {
                frame f{inbuf_[4], get_call(inbuf_, 8), get_call(inbuf_, 18), inbuf_.substr(HEADER, n)};
                inbuf_.erase(0, HEADER + n);
                // An answer without data counts as a refusal, because -1 is kept for "no answer
                // yet".
                if (f.kind == 'X') registered_ = f.data.empty() ? 0 : f.data[0];
                if (f.kind == 'C') {
                    ++ups_;
                    last_up_ = f.from;
                }
                if (f.kind == 'd') ++downs_;
                if (f.kind == 'D') text_ += f.data;
                return true;
            }
        }
        pollfd p{fd_, POLLIN, 0};
        if (fd_ < 0 || ::poll(&p, 1, ms_left(end)) <= 0) return false;
        char buf[4096];
        const ssize_t k = ::recv(fd_, buf, sizeof buf, 0);
        if (k <= 0) return false;
        inbuf_.append(buf, std::size_t(k));
    }
}

// Tests cond before reading, so an event already taken in counts at once. The deadline is fixed at
// the start; further frames do not extend it.
template <class F> bool agw_client::wait(F cond, int ms) {
    const auto end = steady::now() + std::chrono::milliseconds(ms);
    while (!cond())
        if (!read_frame(ms_left(end))) return cond();
    return true;
}

bool agw_client::register_call(const std::string& call) {
    // Cleared before the request, so an earlier answer cannot be taken for this one.
    registered_ = -1;
    put('X', call, "", "");
    return wait([&] { return registered_ >= 0; }, 5000) && registered_ == 1;
}

bool agw_client::connect(const std::string& own, const std::string& dest, int ms) {
    put('C', own, dest, "");
    return !wait_connected(ms).empty();
}

void agw_client::send(const std::string& own, const std::string& dest, const std::string& text,
                      std::size_t piece) {
    // With piece 4096, a text of 5000 bytes goes out as 2048, 2048 and 904. piece must be above 0,
    // as the loop advances by it.
    piece = std::min(piece, MAX_DATA);
    for (std::size_t at = 0; at < text.size(); at += piece) put('D', own, dest, text.substr(at, piece));
}

void agw_client::disconnect(const std::string& own, const std::string& dest) { put('d', own, dest, ""); }

std::string agw_client::wait_connected(int ms) {
    if (!wait([&] { return ups_ > ups_seen_; }, ms)) return "";
    // Marks all links reported so far as seen: two that came up since the last wait count as one,
    // and the later call is returned.
    ups_seen_ = ups_;
    return last_up_;
}

bool agw_client::wait_disconnected(int ms) {
    if (!wait([&] { return downs_ > downs_seen_; }, ms)) return false;
    downs_seen_ = downs_;
    return true;
}

// With "ab>cd>" received, two calls for ">" leave "ab>" and then "cd>" in last_. On a timeout
// mark_ stays, so the next call searches the same text again.
bool agw_client::until(const std::string& want, int ms) {
    std::size_t at = std::string::npos;
    const bool found = wait([&] { return (at = text_.find(want, mark_)) != std::string::npos; }, ms);
    if (!found) return false;
    last_ = text_.substr(mark_, at + want.size() - mark_);
    mark_ = at + want.size();
    return true;
}

} // namespace vm::test
