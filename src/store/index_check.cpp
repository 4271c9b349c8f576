// index_check.cpp — does an index still list exactly the mail files of its
// directory? Record n must name file n, carry the fixed separators of the
// layout and (unless headers are "smooth") the board of the directory, and
// there must be one record per file. A file that is being written right now
// has no record yet and does not make the index invalid.
#include "store/index.h"

#include "config/params.h"
#include "kernel/fname.h"
#include "kernel/sema.h"
#include "kernel/task.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace vm {

namespace {

constexpr int BOARDPOS = 15;
constexpr int BOARDCHECK = 6;      // characters of the short name compared

bool being_written(const char* dir, const char* name) {
    char path[300];
    std::snprintf(path, sizeof path, "%s/%s", dir, name);
    return s_status(path) >= 2;
}

bool record_fits(const char* rec, const char* name, const char* shortname) {
    if (rec[77] != '-' || rec[23] != '~') return false;
    if (!par.smoothheader && shortname && shortname[0]) {
        std::size_t n = std::strlen(shortname);
        if (n > BOARDCHECK) n = BOARDCHECK;
        if (strncasecmp(rec + BOARDPOS, shortname, n) != 0) return false;
    }
    return fname_compare(rec, name) == 0;
}

} // namespace

int dirlist_valid(const char* dir, const char* listpath, const char* shortname,
                  const dirslot* names, long count) {
    if (count <= 0) return 1;
    FILE* f = s_fopen(listpath, "lrb");
    if (!f) return 0;
    int valid = 1;
    long i = 0;
    for (; i < count && valid; ++i) {
        wait_event(EV_SLICE);
        char rec[INDEXRECORD];
        const std::size_t got = std::fread(rec, 1, sizeof rec, f);
        if (got == sizeof rec) {
            valid = record_fits(rec, names[i], shortname);
            continue;
        }
        // The records ran out: what is left must all be in the making.
        if (got != 0) valid = 0;
        for (long j = i; j < count && valid; ++j)
            if (!being_written(dir, names[j])) valid = 0;
        s_fclose(f);
        return valid;
    }
    if (valid) {
        std::fseek(f, 0, SEEK_END);
        const long length = std::ftell(f);
        valid = length % INDEXRECORD == 0 && length / INDEXRECORD == count;
    }
    s_fclose(f);
    return valid;
}

} // namespace vm
