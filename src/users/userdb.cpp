// userdb.cpp — loading, saving and creating user records: the call hash, the
// one-record cache, and the guard that keeps copies loaded before a
// reorganisation from being written back to positions that have moved.
#include "users/userdb.h"

#include "config/params.h"
#include "kernel/hooks.h"
#include "kernel/strutil.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cstring>

namespace vm {

extern bool g_userfirstopen;

namespace {

user_t g_cache{};
bool g_cached = false;
std::int32_t g_lastreorg = 0;

// The call as it is stored: upper case, at most 6 characters. 0 when it
// cannot be a stored call.
int normcall(const char* call, char (&out)[7]) {
    out[0] = 0;
    if (!call || !*call || std::strlen(call) > 6) return 0;
    std::strcpy(out, call);
    strupr_ascii(out);
    return 1;
}

const char* username_hook(const char* call) {
    static char name[15];
    user_t u{};
    name[0] = 0;
    if (loaduser(call, &u, 0)) std::strcpy(name, u.name);
    return name;
}

} // namespace

std::uint16_t callhash(const char* call) {
    std::uint16_t reg = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(call); *p; ++p) {
        for (int bit = 7; bit >= 0; --bit) {
            const unsigned in = (*p >> bit) & 1u;
            const unsigned top = (reg >> 15) & 1u;
            reg = std::uint16_t(reg << 1);
            if (top != in) reg ^= 0xA097;
        }
    }
    return reg;
}

void clearusercache() { g_cached = false; }

void cache_put(const user_t& u) {
    g_cache = u;
    g_cached = true;
}

std::int32_t lastreorg() { return g_lastreorg; }

void set_lastreorg(std::int32_t t) { g_lastreorg = t; }

// A load in the very second a reorganisation ended must still count as later.
std::int32_t user_loadstamp() {
    const std::int32_t now = systime();
    return now > g_lastreorg ? now : g_lastreorg + 1;
}

int userinit() {
    setfuncname("userinit");
    std::uint8_t buf[USER_RECSIZE];
    const int size = user_encode(user_t{}, buf);
    if (size != USER_RECSIZE) trace(4, "user_t", "size %d", size);
    g_userfirstopen = true;
    g_lastreorg = 0;
    clearusercache();
    if (!hooks.username) hooks.username = username_hook;
    userfiles f;
    if (us_open(f) < 0) return 0;
    const int rc = hashinit(f.hash);
    us_close(f);
    if (rc < 0) trace(2, "userinit", "hash size");
    return rc < 0 ? 0 : 1;
}

// The record is appended and checked before its hash slot points to it, so a
// failure never leaves a slot naming a record that is not there.
int newuser(user_t* u, int datafile, int hashfile) {
    const std::uint16_t h = callhash(u->call);
    std::uint32_t head = 0;
    if (hash_read(hashfile, h, head) < 0) {
        trace(2, "newuser", "read hash %s", u->call);
        return 0;
    }
    const long size = handle_size(datafile);
    const std::uint32_t recno = size > 0 ? std::uint32_t(size / USER_RECSIZE) : 0;
    if (recno == 0) {
        trace(2, "newuser", "write data %s", u->call);
        return 0;
    }
    u->next = head;
    u->recno = recno;
    user_t check{};
    if (user_write(datafile, recno, *u) < 0 || user_read(datafile, recno, check) < 0 ||
        std::strcmp(check.call, u->call) != 0) {
        trace(2, "newuser", "write data %s", u->call);
        u->recno = 0;
        return 0;
    }
    if (hash_write(hashfile, h, recno) < 0) {
        trace(2, "newuser", "write hash %s", u->call);
        u->recno = 0;
        return 0;
    }
    return 1;
}

int loaduser(const char* call, user_t* u, int create) {
    setfuncname("loaduser");
    char c[7];
    if (!normcall(call, c)) {
        u->recno = 0;
        return 0;
    }
    if (g_cached && std::strcmp(g_cache.call, c) == 0) {
        *u = g_cache;
        u->loadtime = user_loadstamp();
        g_cache.loadtime = u->loadtime;
        return 1;
    }
    userfiles f;
    if (us_open(f) < 0) {
        u->recno = 0;
        return 0;
    }
    user_t found{};
    int rc = user_find(f.data, f.hash, c, found);
    if (rc == 0 && create) {
        found = user_t{};
        found.status = std::uint16_t(par.defstatus);
        userdefaults(c, &found);
        rc = newuser(&found, f.data, f.hash);
    }
    us_close(f);
    if (rc != 1) {
        u->recno = 0;
        return 0;
    }
    found.loadtime = user_loadstamp();
    *u = found;
    cache_put(found);
    return 1;
}

void saveuser(user_t* u) {
    setfuncname("saveuser");
    if (!u || !u->recno || u->loadtime <= g_lastreorg) return;
    userfiles f;
    if (us_open(f) < 0) return;
    const long size = handle_size(f.data);
    if (size < 0 || u->recno >= std::uint32_t(size / USER_RECSIZE)) {
        trace(2, "saveuser", "recno %lu %s", (unsigned long)u->recno, u->call);
    } else if (user_write(f.data, u->recno, *u) < 0) {
        trace(2, "saveuser", "write %s", u->call);
    } else {
        cache_put(*u);
    }
    us_close(f);
}

} // namespace vm
