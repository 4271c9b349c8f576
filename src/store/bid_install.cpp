// bid_install.cpp — where the BID database plugs into the start-up, the
// login and the dispatcher.
#include "store/bid.h"

#include "commands/dispatch.h"
#include "kernel/mbstart.h"
#include "users/login.h"

namespace vm {

void install_bid()
{
    mbstart_hooks.bidinit = bidinit;
    login_hooks.newbid = newbid;
    cmdhooks.bidlist = bidlist;
}

} // namespace vm
