// mbstart.cpp — the mailbox start: databases, configuration and daemons in
// their fixed order, and the cleaning of "temp".
#include "kernel/mbstart.h"

#include "commands/defaults.h"
#include "config/params.h"
#include "kernel/box.h"
#include "kernel/sema.h"
#include "kernel/systime.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "users/userdb.h"


#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace vm {

bool mailbox_ready = false;
mbstart_hooks_t mbstart_hooks;

namespace {

std::int32_t started = 0;

void step(void (*fn)()) {
    if (fn) fn();
}

void start_task(task_fn fn, const char* name) {
    if (fn) newprocess(0, 0, fn, name);
}

// lstat looks at a symbolic link itself, so a link to a directory counts as removable while a real
// directory does not. A path that cannot be read is left alone.
bool removable(const char* path) {
    struct stat st{};
    return lstat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

} // namespace

std::int32_t starttime() { return started; }

// Drops one path component at a time until stat succeeds: "/a/b/c" becomes "/a/b", then "/a", then
// "/". A relative path that runs out of slashes ends at ".", as does a null or empty one.
long drivefree(const char* path) {
    char dir[256];
    std::snprintf(dir, sizeof dir, "%s", path && *path ? path : ".");
    struct stat st{};
    while (stat(dir, &st) != 0) {
        char* slash = std::strrchr(dir, '/');
        if (!slash) {
            std::strcpy(dir, ".");
            break;
        }
        // The leading slash is kept, otherwise "/a" would shrink to an empty path instead of the
        // root.
        if (slash == dir) slash[1] = 0;
        else *slash = 0;
    }
    return diskfree(dir, 0);
}

void emptytempdir() {
    setfuncname("emptytempdir");
    // Fails harmlessly when the directory is already there, so the result is not looked at.
    mkdir("temp", 0755);
    int deleted = 0;
    if (DIR* d = opendir("temp")) {
        while (const dirent* e = readdir(d)) {
            if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
            char path[300];
            std::snprintf(path, sizeof path, "temp/%s", e->d_name);
            if (removable(path) && s_erase(path) == 0) ++deleted;
        }
        closedir(d);
    }
    if (deleted) trace(1, "emptytempdir", "Cleaned temp directory");
    mkdir("temp", 0755);
}

void mbmainbegin() {
    setfuncname("mbmainbegin");
    mailbox_ready = false;
    install_defaults();
    trace(1, "Start", "V1.07b3 DOS mem %skB hd %ldMB", freemem_text(), drivefree(".") / 1024);
    emptytempdir();
    step(mbstart_hooks.hadr_open);
    start_task(mbstart_hooks.logind, "logind");
    userinit();
    parload();
    if (mbstart_hooks.bidinit) mbstart_hooks.bidinit(1);
    step(mbstart_hooks.initfwdlist);
    start_task(mbstart_hooks.crond, "crond");
    step(mbstart_hooks.readtree);
    step(mbstart_hooks.conv_load);
    step(mbstart_hooks.runutil_load);
    // Set before the flag, so a task that sees mailbox_ready true also gets the new start time.
    started = utctime();
    mailbox_ready = true;
}

} // namespace vm
