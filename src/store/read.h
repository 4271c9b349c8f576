// read.h — showing messages to a user and changing stored messages: READ,
// NEXT, HEADER/KOPF, ERASE, UNERASE, FORWARD, SETLIFETIME/LT, REPLY,
// COMMENT/FOLLOWUP, UNREAD and the sysop's HOLD.
//
// Everything works on the current message of the session (`filename`,
// `mailname`, `listpath` and the fields an index record or a header line
// fills). A change touches the mail file, the board index and (for bulletins)
// the check list one after the other; each is opened for a short time, and a
// change of a record or a line is written at its exact position, so a file
// never changes its size:
//   mail file line 2 (forward line): "*" + erase kind at its start when erased
//   mail file line 3 (read line):    "CALL " over the first run of 7 dots per reader
//   index / check list byte 14:      ">" or the erase kind
//   index byte 22:                   "R" once the addressee has read the message
//   index bytes 51-53:               boardlife ("%3d")
//
// Erase log "trace/eraselog.vmr" (dated lines through tracefile):
//   "%6s: #%c %6s>%-8s %s %.40s"   who, kind, from, to, BID, subject
#pragma once

#include <cstdint>
#include <cstdio>

namespace vm {

// ---- reading ------------------------------------------------------------------------
// READ/NEXT (mode 0) and HEADER/KOPF (mode 1). 1 when something was shown.
int mbread(char* args, int mode);
// Shows the current message (`filename`); returns after the text.
void read_file(int mode);
// The first line of the display: the items chosen by the option letters.
void putreadheader(std::int32_t time);
// The R: lines and the address block, from the file position after line 4.
// Leaves the file at the first line of the text; buffer holds `size` bytes.
void putreadpath(FILE* file, char* buffer, int size, int mode);
// Sends the binary part at `eqfield`.
void sendbin(FILE* file);

// Marks the current message read by the session's user, or (undo 1) unread.
// 1 when the mail file or the index changed.
int markread(int undo);

// ---- changing -----------------------------------------------------------------------
// Erase kinds: 'E' by sender or addressee, 'K' global, 'F' forwarded, 'W'
// processed system message, 'T' transfer, 'L' erased remotely by its sender.
// undo 1 unerases. force: kind 'T' marks the check list too. 1 done, 0 refused.
int markerased(char kind, int undo, int force);
// New lifetime in days from now. 1 done, 0 not.
int marklifetime(int days);
// New forward address of the current message. 1 done, 0 not.
int change_address(const char* address);
// Reply to the current message: to its sender (toboard 0) or its board (1).
void mbreply(int toboard);
// Holds (or with U given releases) the current message. 1 changed.
int mbhold();
// Applies mode 0..8 to every message of a range; the number changed.
int mbchange(char* args, int mode, int verbose);
// Removes a board directory that holds no message. 1 when its board entry was removed.
int rmemptydir(const char* directory);

// ---- pure rules (shared with the tests) --------------------------------------------
// The subject of a reply to `subject` ("Re: x", "Re^2: x", "Re^10: x"), at most
// size - 1 characters.
void reply_subject(const char* subject, char* out, int size);
// 1 when `line` holds `call` as a word (followed by a blank or the end).
int line_has_call(const char* line, const char* call);
// The erase-log bit mask a logged kind needs; 0 means always logged.
int eraselog_bits(char kind);
// Writes an erase-log line when ERASELOG has the kind's bit.
void eraselog_write(const char* who, char kind, const char* from, const char* to,
                    const char* bid, const char* subject);
// Whether the session may change (and read with G/N) the current message.
int mayalter();

// ---- what reading and changing need from later Parts ----------------------------------
// A null hook does nothing or answers that nothing was done.
struct read_hooks_t {
    // Check list: board and number ("%s %lu") of the i-th visible entry from
    // the newest, "0" when there is none (FBB check numbers).
    const char* (*checklinetoboard)(long i) = nullptr;
    // Saves the current message (`filename`) to a file of the user (option S).
    void (*savefile)(const char* path) = nullptr;
    // The automatic-reply test for the current message: 1 passes.
    int (*autoreply_ok)() = nullptr;
    // Generates a mail from the box: send line and text.
    void (*genmail)(const char* sendline, const char* text) = nullptr;
    // Erase notice for the neighbour boxes of an erased bulletin (current
    // message) with kind 'E' or 'K'.
    void (*erasenotice)(char kind) = nullptr;
    // Transfer of the current message to the destination parsed into the
    // session (TRANSFER/CP); 1 done, 0 refused.
    int (*transfer)(const char* destination) = nullptr;
};
extern read_hooks_t read_hooks;

// Installs READ, HEADER, NEXT and the change commands into the dispatcher.
void install_read();

// ---- internals, shared by read_*.cpp, erase_*.cpp, change_*.cpp and their tests --------
// The first four lines of a mail file with the positions of lines 2 and 3
// (contents without their line ends; longer lines are cut, positions stay right).
struct mailtop {
    char header[256];
    long fwdpos;
    int fwdlen;
    char fwd[256];
    long readpos;
    int readlen;
    char readers[256];
    char subject[81];
};
// Reads them from the start of an open mail file. 1 when all four are there.
int read_mailtop(FILE* f, mailtop& top_r);
// Writes `len` bytes at `pos` of an open file. 1 written.
int patch_at(FILE* f, long pos, const char* bytes, int len);
// The current message (`filename`) lies in a board, not in a mailbox.
int in_board();
// Sets mailname (7 characters, upper case), filename (boardpath + lower-case
// name) and listpath of the current board for a message of it.
void read_setpaths(const char* name);
// Selects a board or mailbox as the current board and checks its index.
// 1 done (the index may be empty), 0 no such board (message 35 printed).
int read_openboard(const char* name);
// Number of records of the index `listpath`.
long index_count(const char* listpath);
// Record n (from 1) of an index into rec (INDEXRECORD + 1 bytes). 1 read.
int index_read(const char* listpath, long n, char* rec);
// Writes `len` bytes at offset `at` of the record of mail file `name` in an
// index or the check list (mode "sr+b"). `board` (optional) picks the record
// of that board among records of equal name. 1 written, 0 record not found,
// -1 file not opened.
int record_patch(const char* path, const char* name, const char* board, int at,
                 const char* bytes, int len);

} // namespace vm
