// sema_files.cpp — opening and closing files through the semaphore layer.
//
// A handle number is the layer's own slot number 0..19, for streams and plain
// descriptors alike; the slot records the semaphore hold, the mode and the
// owner task, so that a task's files can be closed (and marked files deleted)
// when it ends. Arbitration is all here: the OS open uses no locks or sharing
// restrictions, only O_CLOEXEC so that run utilities inherit nothing.
#include "commands/session.h"
#include "kernel/sema.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vm {

static void set_filebusy(int busy) {
    if (session_t* s = cursession()) s->filebusy = std::int16_t(busy);
}

static int free_slot() {
    for (int i = 0; i < NFILE; ++i)
        if (files[i].sema < 0) return i;
    return -1;
}

static int stream_slot(FILE* f) {
    for (int i = 0; i < NFILE; ++i)
        if (files[i].sema >= 0 && files[i].stream == f) return i;
    return -1;
}

static void count_open(int& count, int& max) {
    if (++count > max) max = count;
}

static bool has_update(const char* mode) {
    return std::strchr(mode + 2, '+') != nullptr;
}

// Takes the semaphore for an open: 0 with name and mode set, or -1 (traced,
// or refused with filebusy set).
static int prepare_open(const char* op, const char* path, const char* mode,
                        char (&name)[SEMA_NAMELEN + 1], int& m, int& index) {
    if (!path || !*path) {
        trace(2, op, "fname empty");
        return -1;
    }
    if (semaname(path, name) < 0) {
        trace(2, op, "path too long %s", path);
        return -1;
    }
    m = s_fmode(mode);
    if (m < 0) return -1;
    if (m >= M_AP) resetreadonly(name);
    index = sema_set(name, m);
    set_filebusy(index < 0);
    return index < 0 ? -1 : 0;
}

// The stream open of the mode string without its access class.
static FILE* open_stream(const char* name, const char* mode) {
    const bool update = has_update(mode);
    int flags = 0;
    const char* fmode = "r";
    switch (mode[1]) {
    case 'r': flags = update ? O_RDWR : O_RDONLY; fmode = update ? "r+" : "r"; break;
    case 'w': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; fmode = update ? "w+" : "w"; break;
    default:  flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; fmode = update ? "a+" : "a"; break;
    }
    const int fd = open(name, flags | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, fmode);
    if (!f) close(fd);
    return f;
}

FILE* s_fopen(const char* path, const char* mode) {
    char name[SEMA_NAMELEN + 1];
    int m = 0, index = -1;
    if (prepare_open("s_fopen", path, mode, name, m, index) < 0) return nullptr;
    FILE* f = open_stream(name, mode);
    if (!f) {
        s_clr(index, m);
        return nullptr;
    }
    const int slot = free_slot();
    if (slot < 0) {
        fclose(f);
        s_clr(index, m);   // the hold must not outlive the refused open
        trace(3, "s_fopen", "handle busy %s", name);
        return nullptr;
    }
    files[slot] = file_slot{index, m, semaowner(), f, -1};
    count_open(semacount.fopens, semacount.fopens_max);
    return f;
}

// -2: the file exists with contents but cannot be opened for update.
static int open_plain(const char* name, int m, const char* mode) {
    switch (m) {
    case M_AP:
    case M_LAP: {
        const int fd = open(name, O_RDWR | O_APPEND | O_CLOEXEC);
        if (fd >= 0) lseek(fd, 0, SEEK_END);
        return fd;
    }
    case M_WR:
    case M_LWR: {
        if (!has_update(mode)) return open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        const int fd = open(name, O_RDWR | O_CLOEXEC);
        if (fd >= 0) return fd;
        struct stat st;
        if (stat(name, &st) == 0 && st.st_size > 0) return -2;
        return open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    }
    default:
        return open(name, O_RDONLY | O_CLOEXEC);
    }
}

int s_open(const char* path, const char* mode) {
    char name[SEMA_NAMELEN + 1];
    int m = 0, index = -1;
    if (prepare_open("s_open", path, mode, name, m, index) < 0) return -1;
    const int fd = open_plain(name, m, mode);
    if (fd < 0) {
        s_clr(index, m);
        if (fd == -2) trace(3, "s_open", "EOF, but file exists: %s", name);
        return -1;
    }
    const int slot = free_slot();
    if (slot < 0) {
        close(fd);
        s_clr(index, m);
        trace(3, "s_open", "handle busy %s", name);
        return -1;
    }
    files[slot] = file_slot{index, m, semaowner(), nullptr, fd};
    count_open(semacount.hopens, semacount.hopens_max);
    return slot;
}

int s_fd(int handle) {
    if (handle < 0 || handle >= NFILE || files[handle].sema < 0 || files[handle].stream) return -1;
    return files[handle].fd;
}

// Releases a slot after its OS close. Every table change is made before any
// trace, since a trace may yield. Returns the name to delete, or "".
static void release_slot(int slot, int& count, char (&erase)[SEMA_NAMELEN + 1]) {
    const file_slot fs = files[slot];
    erase[0] = 0;
    if (semas[fs.sema].option == 2) std::strcpy(erase, semas[fs.sema].name);
    files[slot] = file_slot{};
    if (count > 0) --count;
    else count = -1;   // reported by the caller
    s_clr(fs.sema, fs.mode);
}

static void finish_close(const char* op, const char* closetext, const char* name, int closeerr,
                         int& count, const char* zerotext, const char* erase) {
    if (closeerr) trace(2, op, "%s %s errno=%d", closetext, name, closeerr);
    if (count < 0) {
        count = 0;
        trace(2, op, "%s", zerotext);
    }
    if (erase[0]) s_erase(erase);
}

void s_fclose(FILE* f) {
    if (!f) {
        trace(2, "s_fclose", "file not open");
        return;
    }
    const int slot = stream_slot(f);
    if (slot < 0) {
        trace(2, "s_fclose", "no sema set");
        return;
    }
    char name[SEMA_NAMELEN + 1];
    std::strcpy(name, semas[files[slot].sema].name);
    const int err = fclose(f) == 0 ? 0 : errno;
    char erase[SEMA_NAMELEN + 1];
    release_slot(slot, semacount.fopens, erase);
    finish_close("s_fclose", "fclose", name, err, semacount.fopens, "fopens=0", erase);
}

void s_close(int handle) {
    if (handle == -1) {
        trace(2, "s_close", "file not open");
        return;
    }
    if (s_fd(handle) < 0) {
        trace(2, "s_close", "no sema set");
        return;
    }
    char name[SEMA_NAMELEN + 1];
    std::strcpy(name, semas[files[handle].sema].name);
    const int err = close(files[handle].fd) == 0 ? 0 : errno;
    char erase[SEMA_NAMELEN + 1];
    release_slot(handle, semacount.hopens, erase);
    finish_close("s_close", "_close", name, err, semacount.hopens, "hopens=0", erase);
}

void s_fsetopt(FILE* f, int option) {
    if (!f) {
        trace(3, "s_fsetopt", "%c, no file", option >= 0 && option <= 9 ? '0' + option : '?');
        return;
    }
    s_setopt(stream_slot(f), option);
}

void s_setopt(int handle, int option) {
    if (handle < 0 || handle >= NFILE || files[handle].sema < 0) {
        trace(2, "s_setopt", "no sema set");
        return;
    }
    sema_entry& e = semas[files[handle].sema];
    if (option > e.option && option <= 2) e.option = (unsigned char)option;
}

void s_closeall(int tid) {
    for (int i = 0; i < NFILE; ++i) {
        if (files[i].sema < 0 || files[i].owner != tid) continue;
        char erase[SEMA_NAMELEN + 1] = "";
        if (semas[files[i].sema].option == 1) std::strcpy(erase, semas[files[i].sema].name);
        if (files[i].stream) s_fclose(files[i].stream);
        else s_close(i);
        if (erase[0]) s_erase(erase);
    }
    semaunlockall(tid);
}

} // namespace vm
