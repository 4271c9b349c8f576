// index.h — the board index "list.vmr": one 128-byte text record per mail
// file of a board or mailbox directory, in file-name order, so that message n
// of a board is record n (counting from 1) and the number of messages is the
// file length / 128. The check list "check.vmr" holds the same records.
//
// Record (text, positions from 0; written field by field, never by a format
// that could shift them):
//   off len field
//     0   7 mail file name, upper case
//     7   1 "<"              (a space in the check list: purged)
//     8   6 from, left-aligned, blank-padded
//    14   1 ">" or the message's mark character
//    15   8 board short name or mailbox call; byte 22 "R": a personal
//           message read by its addressee
//    23   1 "~"
//    24   6 tilde
//    30   1 "@"
//    31   6 first part of `at` (cut at the first "." and the first "-")
//    37   1 "$"
//    38  12 bid
//    50   1 "#"
//    51   3 boardlife, "%3d" (999 = unlimited)
//    54   1 "%"
//    55   2 line count, base-128
//    57   3 packed size, base-128
//    60   1 "|"              (anything else: the older layout, see below)
//    61   1 msgtype
//    62  15 msgflags
//    77   1 "-"
//    78  48 content marker ("(BIN) ", "(7+) " ...) and subject; characters
//           below 32 written as "."; blank-padded
//   126   2 CR LF
// Older layout: no "|" at byte 60; the subject starts at byte 61, there are
// no type and flags (all flags count as "!", the type is 'P' for a call and
// 'B' otherwise).
//
// Locks: a board's short name is held as a named lock while its index is
// rebuilt; appending waits for it, and for "sendlock" on boards.
#pragma once

#include "kernel/fileutil.h"

#include <cstdint>
#include <cstdio>

namespace vm {

constexpr int INDEXSUBJECT = 48;      // characters of marker + subject
constexpr int INDEXFLAGS = 15;

// One record in memory; index_encode writes the bytes.
struct index_t {
    char name[8];                     // 7 characters
    char from[7];
    char mark;                        // '>' normal, else the mark character
    char board[9];                    // up to 8 characters
    char readmark;                    // 'R' in byte 22, else 0
    char tilde[7];
    char at[7];                       // first part only
    char bid[13];
    int boardlife;                    // 0..999
    std::uint32_t lines;              // at most 16383 fit
    std::uint32_t size;               // bytes, unpacked
    char type;
    char flags[INDEXFLAGS + 1];
    // Content marker included; up to 48 characters are written, a record of
    // the older layout reads back up to 65.
    char subject[INDEXRECORD - 2 - 61 + 1];
    bool oldlayout;                   // decode only: no "|" at byte 60
};

// The 128 bytes of a record. Fields longer than their place are cut.
void index_encode(const index_t& r, char (&out)[INDEXRECORD]);
// Reads a record field by field: words end at their first blank, the
// subject runs to the end with trailing blanks and the line end removed.
void index_decode(const char* rec, index_t& r_r);

// The content marker of a message: content kind (flag position 4) and
// binary offset. "" for plain text.
const char* index_marker(char kind, std::int32_t eqfield);

// ---- the current message and a record --------------------------------------------
// Builds the record of the current message (mail file `name`, board short
// name `board`) without changing the session.
void index_make(const char* name, const char* board, index_t& r_r);
// Loads a record into the current message: `to` from the board field, the
// remaining lifetime, sizes, type, flags, mark, read flag and subject.
// Returns the time coded in the record's name (the message's date).
std::int32_t index_load(const char* rec);
// Remaining lifetime of a message stored at `stored` with `boardlife` days:
// 999 stays 999, otherwise boardlife minus whole days of age, not below -99.
int remaining_life(int boardlife, std::int32_t stored, std::int32_t now);

// ---- directory listing -------------------------------------------------------------------
// A name slot of a directory listing: up to 7 characters and a NUL.
using dirslot = char[8];

// Sorted names of a directory: with `mailboxes` 0 the regular files with
// 7-character names, with 1 all entries of 4 to 6 characters. Names keep
// their case on disk and are sorted in their upper-case form (so the late
// year digits sort after 'Z'). Returns task memory tagged "dirs", terminated
// by an empty slot, or null when nothing matched; count_r (when given)
// receives the number of names. Any number of names fits.
dirslot* dirsort(const char* directory, int mailboxes, long* count_r = nullptr);

// ---- indexing ------------------------------------------------------------------------------
// Indexes mail file `name` of the current directory (session `dirmask`) and
// writes its record at the current position of the open index `file`.
// tocheck: a board message also goes to the check list. bidmode: 0 BIDs are
// left alone, 1 a copy of a BID already held for another file is deleted, 2
// the BID's file reference is set to this file. keeptype keeps the session's
// msgtype. Returns the message number (index position / 128 after the
// write), or 0 when no record was written.
long add_dirlist(const char* name, FILE* file, int tocheck, int bidmode, int keeptype);

// Appends the record of the new message `mailname` to its board's index,
// waiting while the board is rebuilt (and, for a board, while "sendlock" is
// held or the box is disabled). Returns the message number, 0 when the
// message got no record.
long appenddirlist(int tocheck);

// Checks the current board's index (`dirmask`, `listpath`, `mailboard`) and
// rebuilds it when it is invalid or when `rebuild` (the bidmode of the
// rebuild) is non-zero. 1 rebuilt, 0 left as it was, -1 the board lock could
// not be waited for.
int createdirlist(int rebuild);

// Selects a board or mailbox by name and rebuilds its index with `bidmode`
// as createdirlist does. 1 when the name selected something, 0 not.
int reorgboard(const char* name, int bidmode);

// Appends a board message's record and its message number to "check.vmr"
// and "checknum.vmr" (the indexer's own append; fits store_hooks.checklist_add).
void checkappend(const char* record, long number);

// ---- internals, shared by index_*.cpp and their tests -------------------------------------
// Validity of the index `listpath` for the sorted mail file names of its
// directory `dir`: 1 valid, 0 not.
int dirlist_valid(const char* dir, const char* listpath, const char* shortname,
                  const dirslot* names, long count);
// The directory of a mask "dir/*.*" into dir_r (size bytes). 0, or -1 (traced
// at level 3 with `op`) when the mask holds no "*.*".
int index_maskdir(const char* op, const char* mask, char* dir_r, unsigned size);
// Reads one line (its end removed) into buf, keeping at most size-1
// characters of a longer one. 0 at the end of the file.
int index_readline(FILE* f, char* buf, int size);

} // namespace vm
