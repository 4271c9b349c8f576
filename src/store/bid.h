// bid.h — the BID database: every bulletin identifier the box has stored,
// refused or seen on an erase or home-BBS message, so that a message offered
// again is refused, and the BIDs the box makes for its own messages.
//
// "bids2.vmr": records of 34 bytes, record n at byte 34·n, little-endian:
//   off len field
//     0  13 bid    upper case, NUL-terminated, at most 12 characters
//    13  17 file   board short name (or mailbox call) + "/" + mail file name,
//                  upper case, NUL-terminated, at most 16 characters; or a
//                  marker: "DUMMY" (no file), "E/M" (erase or home-BBS
//                  message), the addressee of a refused message
//    30   4 next   next record with the same hash, 0 ends the chain
// Record 0 is the header: zeros but for the BID counter (uint16) at bytes
// 28-29. Records are only appended; the number of BIDs is the length / 34,
// the header included.
//
// "bidh2.vmr": 65 536 int32 entries (262 144 bytes); entry h holds the newest
// record whose BID hashes to h (strhash, kernel/numcode.h), 0 for none.
//
// Every operation opens and closes the files around one lookup or append, so
// other tasks interleave only between operations. reorgbid replaces both
// files under "sendlock"; while it runs, changes wait for it, and while it
// exchanges the files, every operation waits.
#pragma once

#include <cstdint>

namespace vm {

constexpr int BIDLEN = 12;               // characters of a BID
constexpr int BIDFILELEN = 16;           // characters of a file reference
constexpr int BIDRECSIZE = 34;
constexpr int BIDHASHSLOTS = 65536;
constexpr long BIDHASHSIZE = 262144;     // bytes of "bidh2.vmr"
constexpr int BIDCHAIN = 100;            // records followed before a chain counts as damaged
constexpr int BIDRXSLOTS = 5;            // receiving slots per session
constexpr std::uint32_t BIDREORGSLACK = 10000; // records above maxbids that start REORG I

// ---- the database ---------------------------------------------------------------
// Opens (with `create` makes) both files and gives the hash file its full
// size; a file that cannot be opened stops the box (level-4 trace).
void bidinit(int create);

// The file reference of a known BID (static, valid until the next call), or
// null when the BID is unknown. With `file` the record's reference is replaced
// by it first. A damaged chain answers "known" with an empty reference and
// asks for a BID reorganisation.
const char* bidnewfilename(const char* bid, const char* file = nullptr);

// Adds a BID the caller found unknown. 1 added, 0 not (empty BID, write error).
int bidrein(const char* bid, const char* file);

// A BID for a message made here: day, month, year digit, box call padded
// with '_' to 6, 3-digit counter. Unused so far; static until the next call.
// Null only when every counter value of the day is taken.
const char* newbid();

// Number of records of "bids2.vmr", the header included (STATUS LIMITS).
long bidcount();

// REORG I: keeps the newest `maxbids` valid records. 1 done, 0 not.
int reorgbid();

// ---- receiving slots of the sessions ---------------------------------------------
// Slot 0..4 of the current session holds a BID while it is being received.
void bid_rxset(int slot, const char* bid);
void bid_rxclear(int slot);              // -1 clears all five
// 1 when a session's slot holds the BID; with `others` the current session's
// own slots do not count.
int bid_rxheld(const char* bid, int others = 0);
// 0 unknown, 1 in the database, 2 being received by another session.
int bidknown(const char* bid);

// ---- BIDLIST -------------------------------------------------------------------------
// Options F (find), I (receiving slots), H (hash chain), S (sysop: add as
// "DUMMY"); otherwise a listing (K: linked records only, C: without links).
void bidlist(char* args);

// What the BID database needs from Parts that come later; a null hook does
// nothing (no header line shown, no request counted).
struct bid_hooks_t {
    // Reads the header of a mail file into the current message (msgtype,
    // from, to, at); 1 when read.
    int (*mailheader)(const char* path) = nullptr;
    // Counts a reorganisation request while purge or a reorganisation runs.
    void (*reorgrequest)() = nullptr;
};
extern bid_hooks_t bid_hooks;

// Installs the database into the start-up (bidinit), the login (newbid) and
// the dispatcher (BIDLIST).
void install_bid();

// ---- internals, shared by bid_*.cpp and their tests ---------------------------------
struct bid_record {
    char bid[BIDLEN + 1];
    char file[BIDFILELEN + 1];
    std::int32_t next;
};

void bid_encode(const bid_record& r, std::uint8_t (&out)[BIDRECSIZE]);
// Texts end at their NUL or at the field's last byte, whatever the bytes hold.
void bid_decode(const std::uint8_t (&in)[BIDRECSIZE], bid_record& r_r);
std::uint16_t bid_counter(const std::uint8_t (&header)[BIDRECSIZE]);
void set_bid_counter(std::uint8_t (&header)[BIDRECSIZE], std::uint16_t counter);
// Why REORG I drops a record: bit 0 a bad BID field, bit 1 a bad file field; 0 keeps it.
int bid_check(const std::uint8_t (&in)[BIDRECSIZE]);
// Upper-cased copy of at most `max` characters; 1 when the text was longer.
int bid_copyupper(char* out, const char* text, int max);

// The two files of one operation (plain handles of the shared-file layer).
struct bid_files {
    int data = -1;
    int hash = -1;
    bid_files() = default;
    bid_files(const bid_files&) = delete;
    bid_files& operator=(const bid_files&) = delete;
    ~bid_files();
};
// Opens both ("sr+b"); with `create` makes missing ones. Level-4 trace on failure.
int bid_open(bid_files& f, int create);
void bid_close(bid_files& f);
int bid_readrec(int handle, long recno, std::uint8_t (&raw_r)[BIDRECSIZE]);
int bid_writerec(int handle, long recno, const std::uint8_t (&raw)[BIDRECSIZE]);
int bid_readslot(int handle, std::uint16_t slot, std::int32_t& recno_r);
int bid_writeslot(int handle, std::uint16_t slot, std::int32_t recno);
long bid_records(int handle);            // length / 34, -1 on error

// Starts REORG I, or counts a request while purge or a reorganisation runs.
void bid_reorgrequest();
// Sleeps while another task's reorganisation stops this kind of access:
// `change` 1 for writes (the whole run), 0 for reads (the exchange of files).
void bid_waitreorg(int change);
// Set by reorgbid: its task and whether it is copying (1) or exchanging (2).
void bid_setreorg(int tid, int phase);
// Forgets the day newbid noted (tests; the next call only notes the day).
void bid_resetday();

} // namespace vm
