// listing.h — DIR, LIST and CHECK: one line per message of a board, a
// mailbox, all boards or the check list, with the columns chosen by option
// letters (per-user defaults, the user record's `optmask`); the board, user
// and forward-queue lists of DIR; and the mail beacon, a periodic unproto
// broadcast of the calls that have new personal mail.
//
// Listings work from the 128-byte index records (store/index.h) loaded into
// the session's current message; a mail file is opened only by DIR
// OUTSTANDING. Every loop yields once per record and ends on a stop request.
//
// Beacon files in the home directory: "beachead.vmr" (header text with
// percent macros, at most 150 characters used), "beacon.vmr" (one
// destination path per line, at most 70 characters, empty lines ignored).
#pragma once

#include <cstdint>
#include <cstdio>

namespace vm {

constexpr int SEARCHLEN = 30;          // characters of a listing's search text
constexpr int DIRBOARDWORD = 18;       // characters of the board word of DIR
constexpr int MAXUSERMAILS = 2000;     // mailboxes DIR HOLDUSERS / UNKNOWN look at
constexpr int BEACONTEXT = 3000;       // bytes of the beacon text

// ---- DIR and LIST ----------------------------------------------------------------------
// DIR (listflag 0) and LIST (1); the dispatcher has set `optkind` and `job`.
void dirlist(char* line, int listflag);

// Lists one board or mailbox with the session's range, `checksince` and
// options. single: the only board of the command (it reports an empty
// listing). lastheader (BOARDNAMELEN + 1 bytes, may be null): the board whose
// header was printed last, so that a header is not repeated. Returns the
// number of lines printed, -1 when the board could not be listed.
long listboard(const char* name, int single, const char* search, char* lastheader);

// Selects a board or mailbox, checks (and rebuilds or creates) its index and
// opens it for a long read. Null when there is no index; with `report`, a
// board that does not exist gives message 35.
FILE* preparedir(const char* name, int report);

// One listing line: `record` is an index record (loaded into the current
// message), or a 7-character mail file name whose message is loaded already.
void listline(long number, const char* record);
// The board header and column header; 0 when the whole board is not to be
// listed (option N and the mailbox owner is at home here).
int listheader();

// Every user mailbox (last name first), with the session's options.
void dmusers(const char* search);
// Every board with messages newer than `checksince`; the number of boards
// that printed a line.
int listallboards(const char* search);
// The forward queues of one partner ("U" personal, "I" bulletins, else both):
// 1, 0 after a stop request, -1 for the partner "DUMMY".
int listoutstanding(const char* call, char kind);

// DIR BOARDS, DIR USERS, DIR OUTSTANDING with the rest of the line.
void dirboards(char* pattern);
void dirusers(char* args);
void diroutstanding(char* args);

// ---- the reject list of the user -------------------------------------------------------
// 1 when the user's REJECT list keeps a board (full name) out of listings.
int reject_board(const char* fullname);
// 1 when the REJECT list hides this index record of a board listing.
int reject_record(const char* record);
// 1 when the REJECT list hides this check-list record.
int reject_check(const char* record);

// ---- CHECK --------------------------------------------------------------------------------
// The CHECK listing; `since` 0, or the time before which the listing stops.
void mbcheck(const char* pattern, std::int32_t since);
// The line of one check-list record (already loaded into the current
// message) after its leading number: position from the newest, number in
// its board, time of the record; into out (size bytes).
void checkline(long position, long number, std::int32_t time, char* out, unsigned size);

// ---- the mail beacon ---------------------------------------------------------------------
// With a text (BEACONTEXT bytes): the beacon header and the calls with new
// mail, frames separated by NUL bytes, ended by two NULs; without: the calls
// are printed. Returns the number of calls found.
int beachead(char* text);
// The cron job "beacon".
void mailbeacon(char* param);

// ---- what the listings need from the forward configuration -----------------------------
// A null hook lists nothing (no partners, no destinations).
struct listing_hooks_t {
    void (*fwdlist)(char* args) = nullptr;      // DIR PATH: partner list
    void (*destlist)(char* args) = nullptr;     // DIR DESTINATIONS
    // Call of the n-th configured partner (from 0, in file order), null after the last.
    const char* (*partner)(int n) = nullptr;
    // An unproto frame to a destination path ("CALL" or "CALL via D1,D2").
    void (*sendui)(const char* dest, const char* text) = nullptr;
};
extern listing_hooks_t listing_hooks;

// ---- internals, shared by listing_*.cpp and their tests ---------------------------------
// The date form of the D column: 8 × the user's `dirformat`, + 1 with option Y.
int listdateform(std::uint32_t options);
// The description of a board from "boardinf.vmr" (the line that begins with
// its last name part, the text after it) into out; 1 found, 0 not.
int boardinfo(const char* leaf, char* out, unsigned size);
// Index of the first of `count` records of an index newer than `since`
// (count when there is none).
long first_after(FILE* index, long count, std::int32_t since);
// The effective options of a listing for the current board: the session's
// option kind, its user-mailbox variant when the board is a mailbox.
std::uint32_t listoptions();

} // namespace vm
