// direwolf_rig.h — two direwolf soundcard modems joined by an audio path
// without sound hardware, for end-to-end tests of the box's kiss ports.
//
//   box ── KISS TCP ── direwolf A ══ audio ══ direwolf B ── AGW TCP ── station
//
// Each direwolf reads its received audio from stdin and plays its transmitted
// audio into an ALSA "file" device (over the "null" device) that writes to a
// FIFO. A relay thread carries A's transmissions to B's input and B's to A's,
// paced in real time and with silence in between, as a radio channel would:
// a frame arrives as long after it was sent as it takes to transmit.
#pragma once

#include <atomic>
#include <deque>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <thread>

namespace vm::test {

class direwolf_rig {
public:
    static constexpr int RATE = 48000;      // samples per second, 16-bit mono
    static constexpr int BAUD = 9600;

    // The direwolf program, "" when it is not installed.
    static std::string program();

    explicit direwolf_rig(std::filesystem::path dir);
    ~direwolf_rig();
    direwolf_rig(const direwolf_rig&) = delete;
    direwolf_rig& operator=(const direwolf_rig&) = delete;

    // Starts both modems and the relay; "" on success, else what failed.
    std::string start();
    void stop();

    int kiss_port() const { return kiss_port_; }    // A's KISS TCP server
    int agw_port() const { return agw_port_; }      // B's AGW server
    std::string logs() const;                       // both modems' output, for failures

private:
    struct modem {
        std::string name;                // "a" or "b"
        pid_t pid = 0;
        int audio_in = -1;               // our end of its stdin
        int audio_out = -1;              // read end of the FIFO it plays into
        std::deque<char> queue;          // its transmitted audio not yet delivered
    };

    bool write_configs();
    bool spawn(modem& m, const std::string& conf);
    void relay();
    void deliver(modem& from, modem& to, long long bytes);

    std::filesystem::path dir_;
    int kiss_port_ = 0, agw_port_ = 0;
    modem a_, b_;
    std::atomic<bool> running_{false};
    std::thread relay_;
};

} // namespace vm::test
