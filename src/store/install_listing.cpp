// install_listing.cpp — plugs the listings and the check list into the box:
// DIR, LIST, CHECK and CHECKCOUNT in the dispatcher, the new-bulletin count
// of the prompt, the check-list append of the store and the beacon's
// unproto frames.
#include "commands/dispatch.h"
#include "commands/listing.h"
#include "kernel/helper_hooks.h"
#include "link/link.h"
#include "store/checklist.h"
#include "store/store_hooks.h"

namespace vm {

namespace {

long count_command()
{
    const long n = checkcount(1);
    return n < 0 ? 0 : n;
}

// The prompt shows the count quietly: a text there would break the prompt.
unsigned long count_prompt()
{
    const long n = checkcount(0);
    return n < 0 ? 0 : static_cast<unsigned long>(n);
}

} // namespace

void install_listing()
{
    cmdhooks.dirlist = dirlist;
    cmdhooks.checklist = mbcheck;
    cmdhooks.checkcount = count_command;
    helper_hooks.newmsgs = count_prompt;
    store_hooks.checklist_add = checklist_add;
    listing_hooks.sendui = tnc_sendui;
}

} // namespace vm
