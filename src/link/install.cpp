// install.cpp — what the link side installs: the link operations of the user
// output layer, the kernel's disconnect of a killed task's link, the Monitor
// task, the login daemon of the mailbox start and the VERSION text.
#include "link/channel_table.h"
#include "link/link.h"

#include "commands/channel.h"
#include "commands/dispatch.h"
#include "kernel/hooks.h"
#include "kernel/mbstart.h"
#include "kernel/standing.h"

namespace vm {

namespace {

// The kill path of the kernel: the task is gone, its link is told to end.
// A link that needs time to end (data still going out) stays on its channel,
// marked, until the login daemon sees it has ended.
void kill_disconnect(int channel) {
    chan_t* c = chan_get(channel);
    if (!c || c->state == CH_FREE) return;
    if (!c->handle) {
        chan_reset(*c);
        return;
    }
    l2::control(l2::LC_DISCONNECT, c->handle);
    if (link_gone(l2::link_state(c->handle))) {
        l2::control(l2::LC_RELEASE, c->handle);
        chan_reset(*c);
        return;
    }
    c->orphan = true;
}

} // namespace

void install_link() {
    link_channel = link_ops{tnc_putc, tnc_flush, tnc_getc, tnc_status, tnc_waiting, tnc_room};
    hooks.disconnect = kill_disconnect;
    standing.monitor = monitor_task;
    mbstart_hooks.logind = logind;
    cmdhooks.l2text = tnc_l2text;
}

} // namespace vm
