// helper_hooks.h — what the shared helpers need from layers above the kernel
// (the session's current message, the user record, the check list, the start
// of the mailbox). Each hook is installed by the layer that owns the data; a
// null hook answers "nothing" (0 or an empty text).
#pragma once

#include <cstdint>

namespace vm {

struct helper_hooks_t {
    int (*msg_lifetime)() = nullptr;          // current message's requested lifetime, days
    const char* (*msg_bid)() = nullptr;       // current message's BID
    std::int32_t (*logintime)() = nullptr;    // session's login time
    unsigned long (*newmsgs)() = nullptr;     // check-list messages not older than newcheck
    int (*helplevel)() = nullptr;             // current user's help level
    std::int32_t (*lastlogin)() = nullptr;    // current user's previous login, 0 never
    const char* (*username)() = nullptr;      // current user's name
    std::int32_t (*starttime)() = nullptr;    // UTC seconds the mailbox finished starting
};

extern helper_hooks_t helper_hooks;

} // namespace vm
