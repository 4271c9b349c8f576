// hooks.h — the parameter loader's calls into later subsystems. Each does
// nothing until its subsystem installs a function.
#pragma once

namespace vm {

struct config_hooks {
    // Layer-2 interface: the calls the box accepts connections on (MYCALL).
    void (*set_mycalls)(const char (*calls)[10], int count) = nullptr;
    // H-address database: refresh the box's own entry after the address changed.
    void (*own_hadr)() = nullptr;
};

extern config_hooks cfghooks;

} // namespace vm
