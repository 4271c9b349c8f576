// body.h — receiving the body of a message into its open mail file: the
// lines up to the end marker of the sender's kind, the abort of a user, the
// content kind (7PLUS, HTML, binary), the binary part of an AutoBIN line, an
// attached file of the sysop, and the checks of a forwarded message's R:
// header.
//
// End markers:
//   every sender          Ctrl-Z anywhere
//   users (not "Import")  the line "/EX" (any case); "nnnn\n", "NNNN\n",
//                         "***end\n" (any case) anywhere in a line
//   the "Import" task     the line "nnnn"
// A user also abandons the message with Ctrl-X anywhere or the line "/ab".
//
// AutoBIN line: "#BIN#" length [ "#|" crc ] [ "#" more, e.g. "$" file time
// in 8 hex digits and "#" file name ]. In the mail file the binary part is
// the 80-byte record of the line (with its CRC) at offset `eqfield`,
// followed by the raw bytes (mailfile.h). The CRC is crcthp (forward/crc.h).
//
// "swap.vmr" (trace/, dated lines): forwarded messages whose R: header does
// not match the message (BID, sender, recipient, address).
#pragma once

#include <cstdio>

namespace vm {

constexpr int BODYLINE = 299;        // characters of one input line (linebuf holds 300)
constexpr int RLINELEN = 127;        // characters kept of an R: line

// Reads the body from the session's input into the open mail file and
// closes it. 1 when the sender asked for an acknowledgement ("/ack").
// `msgsize` and `pcfield` are 0 for an abandoned or dropped message.
int writetext(FILE* file);

// Receives the binary part announced by the AutoBIN `line` into the mail
// file and closes it. The number of bytes received, 0 after a CRC error or
// when the input ended early.
long writebin(const char* line, FILE* file);

// The 7PLUS line check of one line (its LF counted in the length): 1 passes.
int check7plus(const char* line);

// ---- internals, shared by writetext*.cpp and their tests --------------------------------
// 1 when a sysop may attach this file: a relative path that stays below the
// home directory.
int attach_path_ok(const char* path);
// Turns an ".attach <path>" line of a sysop into the AutoBIN line of the file
// and switches the input to the file. 1 done (line replaced), 0 the line is
// dropped (told to the user).
int attach(char* line, int size);

// 7PLUS blocks of one message: where the reception is, and whether a line
// of a block failed the check.
struct sevenplus_state {
    enum where_t { outside, block, info, text } where = outside;
    bool bad = false;
};
// Follows the blocks over one line read at line start; sets the content
// kind (`msgflags` position 4) in `kind`.
void track7plus(sevenplus_state& st, const char* line, char& kind);

// State of the R: header of a forwarded message.
struct rheader_state {
    bool inheader = true;
    bool bidlogged = false;
    bool loop = false;
    bool want_to = false;            // the recipient is looked for in the next line
    char fromword[16] = "";          // the sender word of the "from" line
    int count = 0;                   // R: lines seen
    char last[RLINELEN + 1] = "";    // the previous R: line
};
// Looks at one written header line of a configured partner's message.
void rheader_line(rheader_state& st, const char* line);
// The message ended while the header checks still wanted a line.
void rheader_end(rheader_state& st);
// Appends one line to "swap.vmr" and shortens a bulletin's lifetime.
void swaplog(const char* text);

} // namespace vm
