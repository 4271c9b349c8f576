// install_store.cpp — plugs storing into the rest of the box: SEND, SA, SB
// and SP in the dispatcher, the header reader in the BID database, and the
// current message's lifetime and BID in the routing lines.
#include "store/store_hooks.h"

#include "commands/dispatch.h"
#include "commands/session.h"
#include "kernel/helper_hooks.h"
#include "kernel/task.h"
#include "store/bid.h"
#include "store/checklist.h"
#include "store/board.h"
#include "store/grep.h"
#include "store/accept.h"
#include "store/read.h"
#include "store/mailfile.h"

#include <cstdio>

namespace vm {

namespace {

void send_command(char* args) { mbsend(args, 1); }

int mail_header(const char* path)
{
    session_t* s = cursession();
    if (!s || !path) return 0;
    const int n = std::snprintf(s->filename, sizeof s->filename, "%s", path);
    if (n < 0 || n >= int(sizeof s->filename)) return 0;
    return parse_headerline();
}

int msg_lifetime()
{
    const session_t* s = cursession();
    return s ? s->lifetime : 0;
}

const char* msg_bid()
{
    const session_t* s = cursession();
    return s ? s->bid : "";
}

} // namespace

void install_store()
{
    cmdhooks.mbsend = send_command;
    bid_hooks.mailheader = mail_header;
    helper_hooks.msg_lifetime = msg_lifetime;
    helper_hooks.msg_bid = msg_bid;
}

// The whole message store as the box runs it: board tree, BID database,
// pattern search, storing, acceptance and body, reading, listings.
void install_message_store()
{
    install_boards();
    install_bid();
    install_grep();
    install_store();
    install_accept();
    install_read();
    install_listing();
}

} // namespace vm
