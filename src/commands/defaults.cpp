// defaults.cpp — installing the default data files into the home directory.
#include "commands/defaults.h"

#include "kernel/fileutil.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/trace.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vm {

namespace {

// Installs a table of embedded files below the current directory, leaving existing ones alone.
// install_files lower-cases and checks each name, skips those already there and hands the rest to
// write_file, which goes through a temporary file and a rename. A failed entry does not stop the
// others.
constexpr unsigned MAXNAME = 50;

bool exists(const char* path) {
    struct stat st{};
    return stat(path, &st) == 0;
}

// The directory part of a path, "" for a file in the home directory.
void dir_of(const char* path, char* out, unsigned size) {
    std::snprintf(out, size, "%s", path);
    char* slash = std::strrchr(out, '/');
    if (slash) *slash = 0;
    else out[0] = 0;
}

int write_file(const char* name, const default_file& d) {
    char dir[MAXNAME + 1];
    dir_of(name, dir, sizeof dir);
    if (dir[0] && xmkdir(dir) < 0) {
        trace(2, "install_defaults", "mkdir %s failed", dir);
        return -1;
    }
    char tmp[MAXNAME + 8];
    // The four added characters fit, as the caller has refused names longer than MAXNAME.
    std::snprintf(tmp, sizeof tmp, "%s.$$$", name);
    FILE* f = s_fopen(tmp, "swb");
    if (!f) {
        trace(2, "install_defaults", "create %s failed", tmp);
        return -1;
    }
    bool ok = std::fwrite(d.bytes, 1, d.size, f) == d.size;
    // The call stands before "&& ok" so that it runs even after a short write.
    ok = std::fflush(f) == 0 && ok;
    // The data must reach the disk before the rename, or a crash could leave an incomplete file
    // under the final name, which later runs would skip as existing.
    ok = fsync(fileno(f)) == 0 && ok;
    s_fclose(f);
    if (!ok || s_rename(tmp, name) < 0) {
        trace(2, "install_defaults", "write %s failed", name);
        s_erase(tmp);
        return -1;
    }
    trace(1, "install_defaults", "%s created", name);
    return 0;
}

} // namespace

int install_files(const default_file* files) {
    int written = 0;
    bool failed = false;
    for (const default_file* d = files; d && d->name; ++d) {
        // Names on disk are lower case, as every box path.
        char name[MAXNAME + 1];
        std::snprintf(name, sizeof name, "%s", d->name);
        strlwr_ascii(name);
        // The length is taken from the table's name, because the copy is already cut to MAXNAME.
        if (std::strlen(d->name) > MAXNAME || !safe_boxpath(name)) {
            trace(2, "install_defaults", "name %.60s refused", d->name);
            failed = true;
            continue;
        }
        if (exists(name)) continue;
        if (write_file(name, *d) < 0) failed = true;
        else ++written;
    }
    // One failure gives -1 even when other files were written.
    return failed ? -1 : written;
}

int install_defaults() { return install_files(default_files); }

} // namespace vm
