// seek_fname.cpp — finding the record of a mail file in an index.
//
// Names grow with time and records are appended in storing order, so an
// index is sorted by its records' first 7 characters (compared upper-case).
#include "kernel/fileutil.h"

#include "kernel/fname.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cstring>

namespace vm {

namespace {

struct index_reader {
    FILE* f;
    char* out;                  // caller's record buffer, or null
    char rec[INDEXRECORD + 1] = {};
    long last = -1;             // index of the last record

    index_reader(FILE* file, char* record_r) : f(file), out(record_r) {}

    bool open_last() {
        if (std::fseek(f, 0, SEEK_END) != 0) return false;
        long len = std::ftell(f);
        last = len / INDEXRECORD - 1;
        return last >= 0;
    }
    // Reads record i (clipped to the last one); returns the index read.
    long read(long i) {
        if (i > last) i = last;
        if (i < 0) i = 0;
        std::memset(rec, 0, sizeof rec);
        if (std::fseek(f, i * INDEXRECORD, SEEK_SET) == 0)
            if (std::fread(rec, 1, INDEXRECORD, f) == 0) rec[0] = 0;
        if (out) std::memcpy(out, rec, sizeof rec);
        return i;
    }
    std::int32_t name_time() const {
        char name[8] = {};
        std::memcpy(name, rec, 7);
        return f2time(name);
    }
    void position(long offset) { std::fseek(f, offset, SEEK_SET); }
    // Both searches begin at the last record, whose name gives the newest
    // time. -1, with nothing read, for a missing file or name (traced under
    // who) and for an empty index (left at its start).
    long read_newest(const char* name, const char* who, std::int32_t& newest_r) {
        if (!f || !name) {
            trace(2, who, "no file");
            return -1;
        }
        if (!open_last()) {
            position(0);
            return -1;
        }
        const long i = read(last);
        newest_r = name_time();
        return i;
    }
    // After a failed search: at the start of the last record read when it is
    // greater than the wanted name, behind it otherwise.
    void place_not_found(long i, const char* name) {
        position(fname_compare(rec, name) > 0 ? i * INDEXRECORD : (i + 1) * INDEXRECORD);
    }
};

} // namespace

std::int32_t seek_fname_all(FILE* file, const char* name, int& found_r, char* record_r) {
    found_r = 0;
    index_reader r(file, record_r);
    std::int32_t newest = 0;
    long i = r.read_newest(name, "seek_fname_all", newest);
    if (i < 0) return 0;
    while (fname_compare(r.rec, name) != 0 && i > 0) {
        wait_event(EV_SLICE);
        i = r.read(i - 1);
    }
    if (fname_compare(r.rec, name) == 0) {
        found_r = 1;
        r.position(i * INDEXRECORD);
    } else {
        r.place_not_found(i, name);
    }
    return newest;
}

std::int32_t seek_fname(FILE* file, const char* name, int& found_r, int fallback, char* record_r) {
    found_r = 0;
    index_reader r(file, record_r);
    std::int32_t newest = 0;
    long i = r.read_newest(name, "seek_fname", newest);
    if (i < 0) return 0;
    int cmp = fname_compare(r.rec, name);
    if (cmp == 0) {
        found_r = 1;
        r.position(i * INDEXRECORD);
        return newest;
    }
    if (cmp > 0 && r.last > 0) {
        long p = 1;
        while (p <= r.last) p <<= 1;
        long pos = p / 2 - 1, step = p / 2;
        for (;;) {
            i = r.read(pos);
            cmp = fname_compare(r.rec, name);
            if (cmp == 0) {
                found_r = 1;
                r.position(i * INDEXRECORD);
                return newest;
            }
            step /= 2;
            if (step < 1) break;
            pos += cmp > 0 ? -step : step;
        }
    }
    r.place_not_found(i, name);
    if (fallback) return seek_fname_all(file, name, found_r, record_r);
    return newest;
}

} // namespace vm
