// velomar — start-up only: options, home directory, then the scheduler.
#include "commands/output.h"
#include "desktop/desktop.h"
#include "desktop/sound.h"
#include "kernel/box.h"
#include "kernel/mbstart.h"
#include "kernel/options.h"
#include "kernel/task.h"
#include "kernel/watchdog.h"
#include "link/link.h"
#include "store/store_hooks.h"

// Takes the process from options to exit status; either early check can end it, and exit handlers
// run only after maintask returns.
int main(int argc, char** argv) {
    vm::ensure_std_fds();
    const int rc = vm::startoptions(argc, argv);
    // Zero also ends the process, as success; only a negative result continues.
    if (rc >= 0) return rc;
    vm::install_signals();
    if (vm::enter_home() != 0) return 1;
    vm::watchdog_install();
    vm::output_install();
    vm::install_mailbox();
    vm::install_message_store();
    vm::install_desktop();
    vm::install_link();
    // The login daemon calls this with 3 when a user's link ends.
    vm::link_hooks.signal = vm::winsignal;
    vm::maintask();
    vm::run_exit_handlers();
    // A non-empty fatal text overrides exitcode.
    return vm::box.fatal[0] ? vm::EXIT_FATAL : vm::box.exitcode;
}
