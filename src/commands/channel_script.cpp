// channel_script.cpp — in-memory console and link channels for tests that
// play a user (see channel.h).
#include "commands/channel.h"

#include "kernel/task.h"
#include "platform/clock.h"

namespace vm {

namespace {

// A user who types nothing for this long has gone: a test that forgot to
// feed its last line ends instead of waiting for ever.
constexpr std::uint64_t IDLE_MS = 600000;

struct script {
    std::string in;
    std::size_t rd = 0;
    bool hangup = false;
    std::uint64_t idle_since = 0;        // mono ms of the first read that found nothing
    std::string out;
    std::size_t framestart = 0;          // first byte of out not yet flushed
    std::vector<std::string> frames;
};

script scripts[SCRIPTS];
window_ops saved_window;
link_ops saved_link;
bool installed = false;

script& of(int channel) {
    return scripts[channel > 0 && channel < SCRIPTS ? channel : 0];
}

// The user has typed everything and hung up: the task ends here as it would
// when its link broke.
void end_if_hung_up(script& s) {
    if (s.rd < s.in.size()) return;
    const std::uint64_t now = platform::mono_ms();
    if (!s.idle_since) s.idle_since = now ? now : 1;
    if (s.hangup || now - s.idle_since >= IDLE_MS) t_exit();
}

int next_byte(int channel) {
    script& s = of(channel);
    if (s.rd < s.in.size()) {
        s.idle_since = 0;
        return static_cast<unsigned char>(s.in[s.rd++]);
    }
    end_if_hung_up(s);
    return -1;
}

void sc_winput(int c) { of(0).out += char(c); }

int sc_keywaiting() {
    const script& s = of(0);
    return s.rd < s.in.size() ? static_cast<unsigned char>(s.in[s.rd]) : 0;
}

int sc_getkey() {
    for (;;) {
        const int c = next_byte(0);
        if (c > 0) return c;
        if (c < 0 && wdelay(100)) return 0;
    }
}

void sc_winflush() {
    script& s = of(0);
    if (s.framestart < s.out.size()) s.frames.push_back(s.out.substr(s.framestart));
    s.framestart = s.out.size();
}

void sc_put(int channel, int byte) { of(channel).out += char(byte); }

void sc_flush(int channel) {
    script& s = of(channel);
    if (s.framestart < s.out.size()) s.frames.push_back(s.out.substr(s.framestart));
    s.framestart = s.out.size();
}

int sc_get(int channel) { return next_byte(channel); }

int sc_status(int channel) {
    const script& s = of(channel);
    if (s.rd >= s.in.size()) return 0;
    return s.in.find('\r', s.rd) != std::string::npos ? 13 : 1;
}

int sc_waiting(int channel) { return of(channel).rd < of(channel).in.size(); }

int sc_room(int) { return 1; }

} // namespace

void script_install() {
    if (installed) return;
    saved_window = window_channel;
    saved_link = link_channel;
    window_channel = window_ops{sc_winput, sc_getkey, sc_keywaiting, sc_winflush, window_readkeys};
    link_channel = link_ops{sc_put, sc_flush, sc_get, sc_status, sc_waiting, sc_room};
    installed = true;
}

void script_remove() {
    if (!installed) return;
    window_channel = saved_window;
    link_channel = saved_link;
    installed = false;
}

void script_reset() {
    for (script& s : scripts) s = script{};
}

void script_feed(int channel, const std::string& text) {
    script& s = of(channel);
    s.in += text;
    s.idle_since = 0;
}

void script_hangup(int channel) { of(channel).hangup = true; }

std::string script_output(int channel) { return of(channel).out; }

void script_clear_output(int channel) {
    script& s = of(channel);
    s.out.clear();
    s.framestart = 0;
    s.frames.clear();
}

std::vector<std::string> script_frames(int channel) { return of(channel).frames; }

} // namespace vm
