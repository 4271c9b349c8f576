// board_table.cpp — the sorted board table and the lookups every Part uses.
#include "store/board.h"

#include "config/params.h"
#include "kernel/fileutil.h"
#include "kernel/memory.h"
#include "kernel/strutil.h"
#include "kernel/trace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>

namespace vm {

// Holds the boards in one growable block, shared through `boards` and `boardcount`, and searches
// it linearly. Board numbers are index plus one, so 0 can mean "not found". Loading runs
// cleartree, alloctree, a series of addtree calls and then sorttree, since appending does not keep
// the order. Growing or trimming can move the block and sorting reorders it, so entry pointers and
// numbers must not be kept across those calls.
board_t* boards = nullptr;
int boardcount = 0;

namespace {

int capacity = 0;           // entries the block has room for

bool name_less(const board_t& a, const board_t& b)
{
    return std::strcmp(a.name, b.name) < 0;   // strcmp compares unsigned bytes
}

// Room for one more entry: the full table at first, then two beyond the count.
int make_room()
{
    if (!boards) {
        boards = static_cast<board_t*>(t_malloc(MAXBOARDS * sizeof(board_t), "*tre"));
        if (!boards) return -1;
        capacity = MAXBOARDS;
    }
    if (boardcount < capacity) return 0;
    // `boards` and `capacity` change only after success, so a failed growth leaves the table as it
    // was.
    void* p = t_realloc(boards, unsigned(boardcount + 2) * sizeof(board_t));
    if (!p) return -1;
    boards = static_cast<board_t*>(p);
    capacity = boardcount + 2;
    return 0;
}

} // namespace

board_t* boardentry(int number)
{
    return number >= 1 && number <= boardcount ? &boards[number - 1] : nullptr;
}

const char* leafof(const board_t& b)
{
    return b.name + b.leaf;
}

int findboard(const char* fullname)
{
    // One character more than the longest stored name, so an overlong name stays too long after
    // cutting and cannot match a board by its beginning.
    char want[BOARDNAMELEN + 2];
    std::snprintf(want, sizeof want, "%s", fullname ? fullname : "");
    strupr_ascii(want);
    for (int i = 0; i < boardcount; ++i)
        if (!std::strcmp(boards[i].name, want)) return i + 1;
    return 0;
}

int leafboard(const char* part)
{
    if (!part || !part[0]) return 0;
    // Case counts here: stored names are upper case, so `part` must be too. A top-level board has
    // leaf 0 and is compared by its whole name.
    for (int i = 0; i < boardcount; ++i)
        if (!std::strncmp(leafof(boards[i]), part, BOARDPARTLEN)) return i + 1;
    return 0;
}

int subboards(const char* fullname)
{
    const std::size_t len = std::strlen(fullname);
    int n = 0;
    // The '/' test keeps "IBM" from counting "IBMPC/NEWS"; the equal prefix guarantees that the
    // byte at `len` exists.
    for (int i = 0; i < boardcount; ++i)
        if (!std::strncmp(boards[i].name, fullname, len) && boards[i].name[len] == '/') ++n;
    return n;
}

int boardpath_of(const char* fullname, char* out, unsigned outsize)
{
    const int n = std::snprintf(out, outsize, "%s/%s", par.infopath, fullname);
    if (n < 0 || unsigned(n) >= outsize) {
        // An empty path is left on overflow, as a cut one could name a different directory.
        if (outsize) out[0] = 0;
        return -1;
    }
    strlwr_ascii(out);
    return 0;
}

bool boardpart_ok(const char* part)
{
    if (!part || !part[0] || part[0] == '.' || std::strlen(part) > unsigned(BOARDPARTLEN))
        return false;
    return !std::strchr(part, '/') && safe_boxpath(part);
}

void sorttree()
{
    if (!boards) return;
    std::sort(boards, boards + boardcount, name_less);
    // Trims the block to two spare entries. If that fails, the sorted table stays usable in its
    // old block.
    void* p = t_realloc(boards, unsigned(boardcount + 2) * sizeof(board_t));
    if (!p) return;
    boards = static_cast<board_t*>(p);
    capacity = boardcount + 2;
}

void alloctree()
{
    if (!boards) {
        make_room();
        return;
    }
    // Undoes the trim of sorttree before a bulk load, so that addtree need not reallocate for
    // every second board.
    if (capacity >= MAXBOARDS) return;
    void* p = t_realloc(boards, MAXBOARDS * sizeof(board_t));
    if (!p) return;
    boards = static_cast<board_t*>(p);
    capacity = MAXBOARDS;
}

int addtree(const char* fullname, int minlife, int maxlife)
{
    const std::size_t len = std::strlen(fullname);
    if (!len || len > BOARDNAMELEN) return -1;
    if (boardcount >= MAXBOARDS || make_room() < 0) return -1;
    // Taken only after make_room, which may have moved the block.
    board_t& b = boards[boardcount];
    b = board_t{};
    std::memcpy(b.name, fullname, len + 1);
    strupr_ascii(b.name);
    const char* slash = std::strrchr(b.name, '/');
    // For "IBM/DOS" the slash is at 3 and leaf becomes 4; without a slash it is 0, which also
    // marks a top-level board.
    b.leaf = std::uint8_t(slash ? slash - b.name + 1 : 0);
    b.minlife = std::uint16_t(minlife);
    b.maxlife = std::uint16_t(maxlife);
    b.newest = 0;
    ++boardcount;
    return 0;
}

void droptree(int number)
{
    board_t* b = boardentry(number);
    if (!b) return;
    // 0xFF sorts behind every ordinary name, so the entry moves to the end. The count must drop
    // after the sort, or the last board would be left out of it.
    b->name[0] = char(0xFF);
    sorttree();
    --boardcount;
}

int direntries(const char* directory)
{
    DIR* d = opendir(directory);
    if (!d) return 0;
    int n = 0;
    while (const dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n;
}

// Packs the names one after another, each with its NUL: "a" and "bc" take 5 bytes. Dot entries are
// included, `used_r` gives the bytes filled, and the caller frees the block with t_free.
char* dirlist(const char* directory, unsigned& used_r)
{
    used_r = 0;
    unsigned size = 0;
    if (DIR* d = opendir(directory)) {
        while (const dirent* e = readdir(d)) size += unsigned(std::strlen(e->d_name)) + 1;
        closedir(d);
    }
    if (!size) return nullptr;
    char* out = static_cast<char*>(t_malloc(size, "tree"));
    if (!out) return nullptr;
    // The directory may have grown since it was measured: take what fits.
    if (DIR* d = opendir(directory)) {
        while (const dirent* e = readdir(d)) {
            const unsigned len = unsigned(std::strlen(e->d_name)) + 1;
            if (used_r + len > size) break;
            std::memcpy(out + used_r, e->d_name, len);
            used_r += len;
        }
        closedir(d);
    }
    return out;
}

void cleartree()
{
    // The block and its capacity are kept for the next load.
    boardcount = 0;
}

} // namespace vm
