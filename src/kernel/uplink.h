// uplink.h — how the current session came in.
#pragma once

namespace vm {

// 0 when the session's uplink is "Import", "TELNET", "HTTP", "POP3", "SMTP" or
// "NNTP" (a network front end or an import, where the call is only claimed),
// else 1 (radio link, console, or no session).
int uplink_is_link();

// 1 when the session came over a network front end: its uplink is one of the
// names above or it carries a remote host.
int network_session();

} // namespace vm
