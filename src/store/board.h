// board.h — the board tree: every bulletin board of the box, held in memory
// as one table sorted by full name and saved in "bulletin.vmr".
//
// A board is a directory below the info path (infopath/dx, infopath/dx/contest);
// a personal mailbox is a directory below the user path, named after the call,
// and is not in the table. The tree has two levels: a board and its sub-boards.
// Board names are upper case in the table and lower case on disk; each part
// is 1..8 characters of letters, digits and "_-#$!&+=@~%." (not starting with
// '.'), so no name can lead a path out of the info path.
//
// "bulletin.vmr" (text, in table order):
//   "; Velomar Bulletin Listfile\n;\n"
//   "%-10s%3d %3d\n"   indented leaf (one blank for a sub-board, then the last
//                      part in lower case), maxlife, minlife
// Lines starting with ';' are comments. A sub-board's line follows the line
// of its top-level board.
//
// A board's number is its position in the sorted table counting from 1; it
// stays valid only until the next change of the tree.
//
// All tasks share the one table. Every operation runs to completion without
// yielding, except the directory scan at start-up and the file moves of
// mvboard, which yield between entries.
#pragma once

#include <cstdint>

namespace vm {

constexpr int MAXBOARDS = 800;
constexpr int BOARDNAMELEN = 17;     // full name: part "/" part
constexpr int BOARDPARTLEN = 8;      // one level of a name
constexpr int BOARDPARENTLEN = 20;   // longest parent name mkboard looks at
constexpr int BOARDLINELEN = 38;     // characters of a "bulletin.vmr" line taken
constexpr int LIFEMAX = 999;

struct board_t {
    char name[BOARDNAMELEN + 1];     // full name, upper case
    std::uint8_t leaf;               // offset of the last part in name; 0 top level
    std::uint16_t minlife;           // days
    std::uint16_t maxlife;           // days; also a new message's default lifetime
    std::int32_t newest;             // time of the last message stored since start, 0 none
};

// ---- the table -------------------------------------------------------------------
// A system block ("*tre") with room for 800 entries at start; after every
// sort it is cut to the count plus two entries.
extern board_t* boards;
extern int boardcount;

board_t* boardentry(int number);           // 1..boardcount, else null
int findboard(const char* fullname);       // number of the exact full name (any case), 0 none
int leafboard(const char* part);           // number of the first board with this last part, 0 none
const char* leafof(const board_t& b);      // the last part of a board's name
int subboards(const char* fullname);       // entries below a board (exact upper-case name)
// infopath/fullname in lower case into out (outsize bytes); 0 done, -1 too long.
int boardpath_of(const char* fullname, char* out, unsigned outsize);
// A board part a user or a partner may give: 1..8 characters of the board set,
// not starting with '.'.
bool boardpart_ok(const char* part);

// Sorts by name (unsigned bytes) and cuts the block to the count plus two.
void sorttree();
// Appends an entry (no sort); 0 done, -1 table full or name unusable.
int addtree(const char* fullname, int minlife, int maxlife);
void cleartree();                          // count 0; the block stays
void alloctree();                          // room for all 800 entries (start-up)
// Removes an entry: its name is made to sort last, the table sorted, the count cut.
void droptree(int number);
// Number of entries of a directory whose name does not begin with '.'.
int direntries(const char* directory);
// The entry names of a directory one after the other, each with its NUL, in
// a task block (tag "tree") that the caller frees with t_free; used_r gets
// the bytes used. Null when the directory cannot be read or is empty.
char* dirlist(const char* directory, unsigned& used_r);
// The checks of mkboard without the change: its result code; full_r
// (BOARDNAMELEN + 1 bytes) receives the new board's full name.
int mkboard_check(const char* parent, const char* leaf, int force, char* full_r);

// ---- start-up and "bulletin.vmr" ---------------------------------------------------------
// Builds the table: from "bulletin.vmr", or from the directories below
// `infopath` when the file holds no board (then the file is written).
void readtree(const char* infopath);
int mbtreeload();                          // board lines taken
void mbtreesave();
// Appends the board found as directory entry `leaf` of `directory`, the
// directory of board `parent` ("" for the info path itself).
void intree(const char* leaf, const char* parent, const char* directory);
// Scans the directory of board `parent` below `root` (the info path; parent
// "" scans the root itself) and appends its boards, yielding between entries.
void scantree(const char* root, const char* parent);

// ---- changes -------------------------------------------------------------------------
// 0 created, 1 parent is no board, 2 table full, 3 the leaf names a board or
// a call sign (not checked with force) or the full name exists, 4 a name is
// empty, too long, not of the board set, or the parent is itself a sub-board.
int mkboard(const char* parent, const char* leaf, int force);
// 0 moved, 4 source not found, it has sub-boards or would go below itself,
// 5 an entry could not be moved (traced "rename"; the ones moved go back and
// the tree is unchanged), else mkboard's code. Holds the board's named lock
// (its last part) while the files move.
int mvboard(const char* oldparent, const char* leaf, const char* newparent);
// 0 removed, 1 no such board, 2 its directory holds entries or it has sub-boards.
int rmboard(const char* name);

// ---- selection -----------------------------------------------------------------------
// Makes a board or a mailbox the session's current board (mailboard,
// boardpath, fullboard, boardlife, boardminlife, userboard). Returns the board
// number, -2 for a call whose mailbox directory exists, -1 for a call without
// one yet, 0 when nothing matches.
int selectboard(const char* name, int sysop);
// Expands a unique abbreviation of a board's last part in place (name holds
// at least 9 bytes); an ambiguous one prints text 169 and empties the name.
void completeboard(char* name);

// ---- STATUS LIMITS ---------------------------------------------------------------------
// Counts kept by later subsystems; a null hook counts 0.
struct limits_hooks_t {
    unsigned (*convcount)() = nullptr;      // board-name conversions
    unsigned (*fwdpartners)() = nullptr;    // configured forward partners
    unsigned (*fwddests)() = nullptr;       // forward destinations
    unsigned (*fwddestlen)() = nullptr;     // total length of the destination texts
};
extern limits_hooks_t limits_hooks;
void statuslimits();

// Plugs the tree into the mailbox start (readtree) and the dispatcher (CD
// through selectboard and completeboard, STATUS LIMITS).
void install_boards();

} // namespace vm
