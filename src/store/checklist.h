// checklist.h — the box-wide list of all bulletins in time order, so that
// CHECK shows the newest bulletins of every board without opening every
// board index.
//
// "check.vmr": 128-byte board index records (store/index.h), bulletins only,
// in ascending order of the mail file name (time order). Beside the index
// meanings:
//   byte  7  " " instead of "<": purged; ignored everywhere, removed by the
//            cleanup after purge
//   byte 14  ">" or the erase kind of an erased message
// "checknum.vmr": one little-endian int32 per check-list record, same order:
//   the message's number in its own board. Valid only while its length is
//   4 bytes per whole record of "check.vmr"; otherwise the list is unusable
//   until it is renumbered (REORG N).
// Temporary files: "c%d_%d.$$$" (merge runs: round, file number),
// "checknum.$$$", "check.$$$".
//
// Users see positions counted from the newest (1 = newest) or, in FBB check
// mode, the number records + 100000 - position, which stays with a message
// while new bulletins arrive.
//
// Rebuild, renumbering and cleanup hold "sendlock", so no bulletin is
// appended meanwhile; readers take a long shared read and go backwards over
// the length taken when they opened, so appends do not disturb them.
#pragma once

#include <cstdint>
#include <cstdio>

namespace vm {

constexpr long FBBBASE = 100000;          // FBB check numbers start here
constexpr int CHECKBLOCK = 32;            // records per backward read (4 KB)
constexpr int PURGEDPOS = 7;              // " " here: the record is purged

// ---- the files ----------------------------------------------------------------------
// Appends a board message's index record and number to both files (the
// store's check-list hook; a mailbox record never comes here).
void checklist_add(const char* record, long number);

// REORG C: rebuilds "check.vmr" from all board indexes, then renumbers. Does
// nothing while "sendlock" is held elsewhere.
void makecheck();
// REORG N: rebuilds "checknum.vmr" from "check.vmr"; `name` is the caller's
// trace name.
void create_check_numbers(const char* name);
// After a purge: drops the purged records, then rebuilds (PURGE command only)
// and renumbers.
void purgecheck();

// Starts the reorganisation job with letter "C" or "N" in a task of its own,
// once until that task has ended. Without the box's reorganisation job the
// check list's own rebuild or renumbering runs in that task.
void checklist_reorg(const char* letter);

// ---- reading from the newest ---------------------------------------------------------
// Walks the records not purged from the newest to the oldest, 32 records and
// their 32 numbers per read (task memory "chek"), yielding between reads.
class checkreader {
public:
    checkreader() = default;
    checkreader(const checkreader&) = delete;
    checkreader& operator=(const checkreader&) = delete;
    ~checkreader() { close(); }
    // The validity test: 1 when both files are open and agree. Otherwise
    // text 61 is printed (with `report`), the needed reorganisation is
    // started, and 0 is returned. `op` is the trace name.
    int open(const char* op, int report = 1);
    void close();
    long records() const { return records_; }   // at the time of opening
    // The next older record (128 bytes) and its board number; null after the
    // oldest or when a read fails.
    const char* prev(std::int32_t& number_r);
private:
    int fill();
    FILE* list_ = nullptr;
    FILE* nums_ = nullptr;
    char* block_ = nullptr;
    long records_ = 0;
    long below_ = 0;          // records before the current block
    int left_ = 0;            // records of the current block not yet returned
    std::int32_t numbers_[CHECKBLOCK] = {};
};

// The time coded in a record's mail file name (0 for a record without one).
std::int32_t checkrecord_time(const char* record);
// 1 when a record belongs to a board whose short name has a single character.
int checkrecord_shortboard(const char* record);

// ---- counts and positions -------------------------------------------------------------
// Records not older than the session's `newcheck` (now when 0); the newest
// always counts. With `report` the CHECK job and option kind are set and the
// texts 61 / 60 are printed; -1 when the list cannot be used now.
long checkcount(int report);
// "%s %lu" (board, number) of the i-th record from the newest, loaded as the
// current message; "0" when there is none (text 60 is printed). Static.
const char* checklinetoboard(long i);
// Position from the newest of an FBB check number, 0 when it is none.
long fbbposition(long fbbnumber);

// What the check list needs from purge and reorganisation; a null hook counts nothing.
struct checklist_hooks_t {
    void (*reorgrequest)() = nullptr;   // count a reorganisation request
};
extern checklist_hooks_t checklist_hooks;

// Installs DIR, LIST, CHECK and CHECKCOUNT into the dispatcher, the
// new-bulletin count into the prompt, the check-list append into the store
// and the beacon's unproto frames (store/install_listing.cpp).
void install_listing();

// ---- internals, shared by checklist_*.cpp and their tests -------------------------
// Merges two files of sorted records (b may be null: a is copied) into
// `outpath`; 1 done, 0 the output could not be written (traced).
int checkmerge(FILE* a, FILE* b, const char* outpath);
// The rebuild while the caller holds "sendlock": 1 done, 0 failed or no room.
int makecheck_locked();

} // namespace vm
