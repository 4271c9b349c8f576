// user.h — one user record: what the box knows of a call sign. On disk it is
// a 640-byte little-endian record of "users4.vmr" (encoded and decoded field
// by field by the user database; this struct is never written as it is).
#pragma once

#include <cstdint>

namespace vm {

constexpr int USER_RECSIZE = 640;

// Bits of user_t::status.
constexpr int US_NOQUOTA = 1;      // exempt from the quota
constexpr int US_NOLOGIN = 2;      // login refused
constexpr int US_NOCONNECT = 4;    // connect refused, request mailed to the sysop
constexpr int US_RESTRICTED = 8;   // no WALL, TRANSFER, CP

struct user_t {
    char call[7];
    char name[15];
    char qth[31];
    std::uint8_t qthset;
    char zip[9];
    std::uint8_t zipset;
    char mybbs[40];
    std::uint8_t mybbsok;
    std::int32_t mybbstime;
    char lastvia[10];
    char newcall[7];
    char prompt[21];
    char speech[4];
    char password[40];
    char reject[80];
    char command[21];
    std::uint16_t helplevel;
    std::uint32_t logins;
    std::uint16_t lf;
    std::uint16_t lines;
    std::uint8_t nopurge;
    std::uint8_t nameset;
    std::int32_t lastlogin;
    std::int32_t checktime;
    std::int32_t quittime;
    std::int32_t loadtime;
    std::uint32_t mailsent;
    std::uint32_t mailrcvd;
    std::uint32_t mailread;
    std::uint32_t quotaused;
    std::uint32_t optmask[8];
    char ufwd[40];
    std::uint8_t loginpwtype;
    std::uint8_t sfpwtype;
    char ttypw[9];
    std::uint16_t fdelay;
    std::uint16_t fhold;
    std::uint16_t status;
    std::uint8_t readlock;
    std::uint8_t rlimit;
    std::uint8_t pwline;
    std::uint8_t echo;
    std::uint16_t paclen;
    std::uint8_t dirformat;
    std::uint8_t binmode;
    std::uint8_t flag433;
    std::uint8_t away;
    std::int32_t awayend;
    char awaymsg[80];
    std::uint8_t flag519;
    std::uint8_t flag520;
    std::uint8_t fbbcheckmode;
    char notification[7];
    char text529[9];
    std::uint8_t flag538;
    std::uint8_t httpsurface;
    std::uint32_t oldlink;        // former record number and chain link
    std::uint32_t recno;          // own record number, 0 = not stored
    std::uint32_t next;           // next record of the same hash chain, 0 = end
};

} // namespace vm
