// monring.h — the ring through which one task watches another's output, and
// the conversation messages queued for a session.
#pragma once

#include <cstdint>

namespace vm {

constexpr int MONRING_SIZE = 2048;

struct monring_t {
    std::int16_t watcher;         // task number of the watching task
    std::uint32_t arg;            // option mask given to MONITOR
    std::uint16_t wr;
    std::uint16_t rd;
    std::uint16_t stop;
    char data[MONRING_SIZE];
};

constexpr int CONV_TEXT = 100;

struct convmsg_t {
    convmsg_t* next;
    char text[CONV_TEXT];
};

} // namespace vm
