// mailfile.h — the mail file: one text file per message in the directory of
// its board or mailbox, and the way a message gets there (SEND, and the same
// path for messages received by forward).
//
// Layout (lines end with CR LF on disk; offsets count the bytes as stored):
//   1 header line   "%s < %s " to, from
//                   "~%s "     tilde (only when set)
//                   "@%-39s "  at (always)
//                   "$%-12s "  bid (only when set)
//                   "#%3.3d %3.3d " lifetime, boardlife
//                   "%" pcfield (2 base-128) packed msgsize (3 base-128) " "
//                   "=" eqfield (3 base-128) " "      ("%!!!!! =!!! " until the body is in)
//                   "|" msgtype, 15 flags, " "        (flags "!" at creation)
//   2 forward line  rpath padded with '.' to 168 characters
//   3 read line     252 '.'; a reader's call and a blank overwrite a run of 7
//   4 subject
//   5 the box's own R: line (none for an acknowledgement received by forward)
//   6 address block and a blank line (messages entered here only)
//   7 body
//   8 binary part at offset eqfield (eqfield 0 = none):
//       80-byte record: the AutoBIN line ("#BIN#..."), LF, zero bytes
//       then the raw bytes
//
// The header items after the "@" field have fixed widths, so the size, binary,
// lifetime and flag items are found from the end of the line and rewritten in
// place; nothing else of a stored file changes size.
//
// Base-128 numbers and packed sizes: kernel/numcode.h. File names: 7 base-36
// digits from the time of storing, kernel/fname.h.
#pragma once

#include <cstdint>
#include <cstdio>

namespace vm {

constexpr int FWDLINE = 168;          // characters of the forward line
constexpr int READLINE = 252;         // characters of the read line
constexpr int BINRECORD = 80;         // bytes of the AutoBIN record
constexpr int HEADERLINE = 200;       // room for a header line (it is at most ~110)
constexpr int MAXPCFIELD = 16383;     // largest line count 2 base-128 digits hold
constexpr int SUBJECTLEN = 79;        // characters of `subject`

// Positions of the fixed-width items of a header line, counted from its start.
struct header_items {
    int life;     // the '#'
    int size;     // the '%'
    int bin;      // the '='
    int type;     // the '|'
};

// ---- header line -----------------------------------------------------------------------
// The header line of the current message with its line end ("\r\n"), into out
// (HEADERLINE bytes). complete 0 writes the size and binary placeholders and
// "!" flags; complete 1 the real size and binary items. Returns the length.
int mailheader(char* out, int complete);

// Finds the fixed items of a header line (with or without its line end).
// 1 found, 0 the line has not the form of a stored header.
int find_header_items(const char* line, header_items& items_r);

// Fills the current message from a line. Mode 0: header line of a mail file;
// 1: send line; 2: send line keeping the texts and numbers already set.
// Returns the first character of `to` (0 when empty).
int mbsend_parse(const char* line, int mode);

// Reads and parses the header line of the mail file `filename` (mode 0).
// 1 read, 0 the file cannot be opened or has no header line.
int parse_headerline();

// ---- writing a mail file -------------------------------------------------------------
// The header, forward line, read line, subject and (complete 0) the R: line
// and address block of the current message, at the file's position.
void writeheader(FILE* file, int complete);
// Writes text turning every LF into CR LF (the system's text mode). -1 on a
// write error.
int puttext(FILE* file, const char* text);
// Rewrites the size, binary and lifetime items of the header in place.
void writelines();
// Rewrites type and flags 1..5 in the header and in the index record.
void writemailflags();

// ---- names and paths ---------------------------------------------------------------------
// Sets dirmask (boardpath + "/*.*"), listpath, a new `mailname` (lower case)
// and `filename` for the current message; a name whose file already exists is
// not used. 1 done, 0 the path does not fit (traced).
int newmailpath();

// ---- binary record -------------------------------------------------------------------------
// The 80-byte record of an AutoBIN line: the line (cut so that its LF fits),
// LF, zero bytes.
void binrecord(const char* line, std::uint8_t (&out)[BINRECORD]);
// The AutoBIN line of a record (without its LF) into line_r (BINRECORD bytes).
// 1, or 0 when the record does not start with "#BIN#".
int binrecord_line(const std::uint8_t (&in)[BINRECORD], char* line_r);

// ---- storing --------------------------------------------------------------------------------
// The lifetime rule: with the requested lifetime and an optional limit
// (0 = none) the message's `boardlife`, never below `boardminlife`.
void applylifetime(int limit);

// Stores one message of the current session; `line` is the send line. With
// setboard the message's board becomes the session's current board. 1 stored
// (or taken as erase/home-BBS message), 0 refused or abandoned.
int mbsend(const char* line, int setboard);

// Creates, fills and indexes the mail file of the current message. Returns
// the message number, 0 when nothing was stored.
long savemail();

// The message filter named by M_FILTER on the current mail file: the
// program's exit code, or -1 when it could not be run.
int m_filter();

} // namespace vm
