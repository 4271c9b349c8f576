// standing.h — the functions of the standing tasks, replaced by the
// subsystems that own them (frame monitor, console session, desktop).
#pragma once

#include "kernel/task.h"

namespace vm {

struct standing_hooks {
    task_fn monitor = nullptr;   // "Monitor": layer-2 frame monitor
    task_fn console = nullptr;   // "Console": trace window
    task_fn sysop = nullptr;     // "Sysop": console sysop session
    void (*start)() = nullptr;   // desktop start (speed index, About box)
    void (*command)() = nullptr; // pending desktop command
};

extern standing_hooks standing;

void makeboxdirs();

} // namespace vm
