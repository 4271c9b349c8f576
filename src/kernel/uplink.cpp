// uplink.cpp — the network-uplink test.
#include "kernel/uplink.h"

#include "commands/session.h"
#include "kernel/task.h"

#include <cstring>

namespace vm {

namespace {
constexpr const char* NETWORK_UPLINKS[] = {"Import", "TELNET", "HTTP", "POP3", "SMTP", "NNTP"};
}

int uplink_is_link() {
    session_t* s = cursession();
    if (!s) return 1;
    // The comparison is exact and case-sensitive: "HTTP" gives 0, "http" falls through to 1.
    for (const char* name : NETWORK_UPLINKS)
        if (std::strcmp(s->uplink, name) == 0) return 0;
    return 1;
}

int network_session() {
    session_t* s = cursession();
    // Without a session uplink_is_link() answers 1, so the return below would read peerhost
    // through a null pointer.
    if (!s) return 0;
    return !uplink_is_link() || s->peerhost[0] ? 1 : 0;
}

} // namespace vm
