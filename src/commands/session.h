// session.h — the session record: the state of one login, kept in the task's
// block right behind its tcb and reached through cursession(). Plain data,
// so a block can be zeroed or cloned byte by byte.
#pragma once

#include "users/user.h"

#include <cstdint>
#include <cstdio>

namespace vm {

struct convmsg_t;
struct fwdpara;

// Job codes: what a session is doing (read by other tasks).
enum job_code : std::int16_t {
    J_IDLE = 0, J_FWDLINK = 1, J_FWDSEND = 2, J_FWDSEND2 = 3, J_FWDRECV = 4, J_FWDRECV2 = 5,
    J_FBB = 6, J_FBBLAST = 12, J_SEND = 13, J_READ = 14, J_CMD = 15, J_SEARCH = 16,
    J_PURGE = 17, J_REORG = 18, J_TELL = 19, J_CONVERS = 23
};

struct session_t {
    // login identity
    char usercall[7];
    char uplink[10];
    std::uint8_t countlogin;
    char peerhost[18];
    char calledcall[10];
    std::int16_t filebusy;
    // command options and ranges
    std::uint8_t rangegiven;
    std::uint32_t optset;
    std::uint32_t optkeep;
    std::int16_t optkind;         // opt_kind (config/params.h)
    std::uint32_t options;
    char linebuf[300];
    // counters
    std::int32_t txbytes;
    std::int32_t rxbytes;
    std::uint16_t rxmsgs;
    std::uint16_t txmsgs;
    std::uint16_t linecount;
    std::uint16_t stopcount;
    std::int16_t quit;
    std::uint8_t errcount;
    // current message, part 1
    char msgtype;
    char msgflags[15];
    // session state
    convmsg_t* talkqueue;
    std::uint8_t sysop;
    std::uint8_t pwok;
    int infile;                   // shared-file handle, -1 none
    int outfile;
    int savedinfile;
    std::uint8_t savedinkind;
    std::uint8_t previnkind;
    std::uint8_t prevoutkind;
    std::uint8_t nopaging;
    std::int32_t logintime;
    std::int16_t privexpect;
    char pwexpect[6];
    std::int16_t job;
    // current board and current message, part 2
    char board[30];
    char dirmask[51];
    std::int16_t boardnum;
    char filename[51];
    char mailname[10];
    char listpath[51];
    char boardpath[51];
    char mailboard[10];
    char fullboard[51];
    char to[9];
    char origto[9];
    char from[7];
    char tilde[7];
    char at[40];
    char bid[13];
    std::int32_t eqfield;
    char rpath[169];
    std::uint8_t userboard;
    std::uint8_t readflag;
    char markchar;
    std::int16_t lifetime;
    std::uint16_t pcfield;
    std::int32_t msgsize;
    char subject[80];
    // listing state and other per-session values
    std::int32_t checksince;
    std::int32_t rangefrom;
    std::int32_t rangeto;
    char nextboard[10];
    std::int16_t nextnum;
    char rxbids[5][13];
    std::int16_t boardlife;
    std::int16_t boardminlife;
    std::int16_t langgen;
    std::int16_t langidx;
    std::int32_t newcheck;
    std::int16_t fwdmode;
    fwdpara* fwdpartner;
    std::uint8_t fwdproto;
    std::uint8_t fwdversion;
    user_t user;
    std::int32_t fwdoffset;
    std::uint8_t framechars;
};

// The current user record: the `user` of the current session, or null.
user_t* curuser();

} // namespace vm
