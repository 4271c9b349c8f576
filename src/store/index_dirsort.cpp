// index_dirsort.cpp — the sorted list of mail files (or mailboxes) of a
// directory, which is what an index must list and in which order.
//
// Names are sorted in their upper-case form: on disk they are lower case,
// where the year digits after 2025 ('[' .. '~') would fall between the
// digits and the lower-case letters; upper-cased they sort after 'Z' as the
// index does (kernel/fname.h). The table grows as needed, so a board of any
// size lists completely.
#include "store/index.h"

#include "kernel/fname.h"
#include "kernel/memory.h"
#include "kernel/sema.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace vm {

namespace {

constexpr long FIRSTSLOTS = 64;

struct name_table {
    dirslot* slots = nullptr;
    long count = 0;
    long room = 0;

    // Room for one more name and the closing empty slot.
    bool grow() {
        if (count + 1 < room) return true;
        const long want = room ? room * 2 : FIRSTSLOTS;
        const unsigned bytes = unsigned(want) * sizeof(dirslot);
        void* p = slots ? t_realloc(slots, bytes) : t_malloc(bytes, "dirs");
        if (!p) return false;
        slots = static_cast<dirslot*>(p);
        room = want;
        return true;
    }
    void add(const char* name) {
        std::memset(slots[count], 0, sizeof(dirslot));
        std::strncpy(slots[count], name, sizeof(dirslot) - 1);
        ++count;
        std::memset(slots[count], 0, sizeof(dirslot));
    }
};

bool right_length(const char* name, int mailboxes) {
    const std::size_t len = std::strlen(name);
    return mailboxes ? len >= 4 && len <= 6 : len == 7;
}

bool regular_file(const char* dir, const char* name) {
    char path[300];
    if (std::snprintf(path, sizeof path, "%s/%s", dir, name) >= int(sizeof path)) return false;
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Drops the names that are no regular files, yielding between them.
void keep_files(const char* dir, name_table& t) {
    long kept = 0;
    for (long i = 0; i < t.count; ++i) {
        wait_event(EV_SLICE);
        if (!regular_file(dir, t.slots[i])) continue;
        if (kept != i) std::memcpy(t.slots[kept], t.slots[i], sizeof(dirslot));
        ++kept;
    }
    t.count = kept;
    std::memset(t.slots[kept], 0, sizeof(dirslot));
}

int by_name(const void* a, const void* b) {
    return fname_compare(static_cast<const char*>(a), static_cast<const char*>(b));
}

} // namespace

dirslot* dirsort(const char* directory, int mailboxes, long* count_r) {
    setfuncname("dirsort");
    if (count_r) *count_r = 0;
    char dir[256];
    canonpath(directory, dir, sizeof dir);
    DIR* d = opendir(dir[0] ? dir : ".");
    if (!d) return nullptr;
    // The directory is read in one go, without yielding, so that a task
    // ended meanwhile leaves no open directory behind.
    name_table t;
    while (const dirent* e = readdir(d)) {
        if (!right_length(e->d_name, mailboxes)) continue;
        if (!mailboxes && e->d_type != DT_REG && e->d_type != DT_UNKNOWN) continue;
        if (!t.grow()) {
            trace(2, "dirsort", "dir overflow");
            break;
        }
        t.add(e->d_name);
    }
    closedir(d);
    if (t.count && !mailboxes) keep_files(dir, t);
    if (!t.count) {
        if (t.slots) t_free(t.slots);
        return nullptr;
    }
    std::qsort(t.slots, std::size_t(t.count), sizeof(dirslot), by_name);
    if (count_r) *count_r = t.count;
    return t.slots;
}

} // namespace vm
