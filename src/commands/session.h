// session.h — the session record: the state of one login, kept in the task's
// block right behind its tcb. Plain data, so a block can be zeroed or cloned.
//
// Only the fields the lower subsystems use so far; the command interpreter
// completes the record.
#pragma once

#include <cstdint>

namespace vm {

struct convmsg_t;

// Job codes: what a session is doing (read by other tasks).
enum job_code : std::int16_t {
    J_IDLE = 0, J_FWDLINK = 1, J_FWDSEND = 2, J_FWDSEND2 = 3, J_FWDRECV = 4, J_FWDRECV2 = 5,
    J_FBB = 6, J_FBBLAST = 12, J_SEND = 13, J_READ = 14, J_CMD = 15, J_SEARCH = 16,
    J_TELL = 19, J_CONVERS = 23
};

struct session_t {
    char usercall[7];
    char uplink[10];
    std::uint8_t countlogin;
    char peerhost[18];
    char calledcall[10];
    std::int16_t filebusy;
    std::uint32_t options;
    std::int32_t txbytes;
    std::int32_t rxbytes;
    std::int16_t quit;
    convmsg_t* talkqueue;
    std::uint8_t sysop;
    std::uint8_t pwok;
    std::int16_t job;
    char board[30];
    std::int16_t fwdmode;
};

} // namespace vm
