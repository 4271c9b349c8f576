// usersearch.cpp — the listings over the whole user file: the USERS search
// with its option and field filters, and the call list of DIR USERS.
//
// The file is read from record 1 on in blocks of 25 records (16000 bytes);
// records whose call was cleared (deleted users) are skipped.
#include "users/userdb.h"

#include "commands/output.h"
#include "commands/session.h"
#include "kernel/memory.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/systime.h"
#include "kernel/task.h"

#include <cstring>
#include <unistd.h>

namespace vm {

namespace {

constexpr int BLOCKRECS = 25;

// Sequential reader over "users4.vmr", one block at a time.
class userscan {
public:
    // Neither the open nor the buffer is checked here. The first fill() looks at both, and if one
    // failed next() returns false at once, so callers see an empty user file.
    userscan() : _buf(BLOCKRECS * USER_RECSIZE, "usrs") {
        _h = s_open("users4.vmr", "lrb");
    }
    ~userscan() {
        if (_h >= 0) s_close(_h);
    }
    userscan(const userscan&) = delete;
    userscan& operator=(const userscan&) = delete;

    // The next record with a call into u; false at the end.
    bool next(user_t& u) {
        for (;;) {
            // _at and _count are both 0 at the start, so the first call loads a block by the same
            // test as a used-up one.
            if (_at >= _count && !fill()) return false;
            user_decode(block() + _at++ * USER_RECSIZE, u);
            // Cleared records are counted too, so records() tells how many records were read, not
            // how many users were found. Record 0 is never counted.
            ++_read;
            if (u.call[0]) return true;
        }
    }
    unsigned long records() const { return _read; }

private:
    std::uint8_t* block() { return static_cast<std::uint8_t*>(_buf.get()); }
    bool fill() {
        const int fd = s_fd(_h);
        if (fd < 0 || !block()) return false;
        const ssize_t n = pread(fd, block(), BLOCKRECS * USER_RECSIZE, off_t(_pos) * USER_RECSIZE);
        // Less than one whole record ends the scan, be it the end of the file or an incomplete
        // last record.
        if (n < USER_RECSIZE) return false;
        if (_pos == 0) _at = 1;   // record 0 is the placeholder
        else _at = 0;
        // The division drops an incomplete record, and _pos moves on by whole records only, so the
        // next read starts on a record boundary.
        _count = int(n / USER_RECSIZE);
        _pos += std::uint32_t(_count);
        // With only record 0 in the file _count is 1 and _at is 1. Nothing is left to deliver, so
        // the next block is tried, and that read ends the scan.
        return _at < _count || fill();
    }
    t_block _buf;
    int _h = -1;
    // Record number where the next block starts, not a byte offset.
    std::uint32_t _pos = 0;
    int _at = 0, _count = 0;
    unsigned long _read = 0;
};

// Every 32 records: yield (stoptest does), and 1 when the user asked to stop.
int pause_point(unsigned long n) { return n % 32 ? 0 : stoptest(); }

// 'A' is bit 0, so 'F' tests bit 5. The letter must be an upper-case one.
bool optbit(std::uint32_t options, char letter) {
    return options & (std::uint32_t(1) << (letter - 'A'));
}

// An empty string means no filter on that field. Each array has 12 bytes because copyvalue()
// writes up to 11 characters and the terminating zero.
struct search_filter {
    char call[12] = "", name[12] = "", qth[12] = "", zip[12] = "";
    char mybbs[12] = "", via[12] = "", speech[12] = "";
    std::int32_t since = 0;
};

// Filter values arrive in upper case, so this case-sensitive search matches only upper-case text
// in the record.
bool has(const char* field, const char* value) { return !*value || std::strstr(field, value); }
bool ihas(const char* field, const char* value) { return !*value || stristr(field, value); }

// ufwd: 0 passive, 1 with nothing behind it off, anything else a path.
bool ufwd_set(const user_t& u) {
    // Without the cast a byte from 0x80 on could be negative where char is signed, and a path
    // starting with it would count as passive.
    const unsigned char first = (unsigned char)u.ufwd[0];
    return first > 1 || (first == 1 && u.ufwd[1]);
}

// The letters given are combined with AND, so L together with O matches nobody. C and F are not in
// the table, as usersearch() handles them itself.
bool passes_options(std::uint32_t o, const user_t& u) {
    const struct { char letter; bool ok; } tests[] = {
        {'L', u.logins >= 1},        {'O', u.logins == 0},       {'U', !u.mybbs[0]},
        {'N', u.mybbs[0] != 0},      {'M', u.mybbsok != 0},      {'P', u.password[0] != 0},
        {'Q', u.newcall[0] != 0},    {'T', u.ttypw[0] != 0},     {'H', u.helplevel == 0},
        {'S', u.status != 0},        {'R', u.readlock >= 1},     {'W', ufwd_set(u)},
        {'Y', u.nopurge != 0},       {'D', u.fhold != 0},        {'I', u.rlimit != 0},
    };
    for (const auto& t : tests)
        if (optbit(o, t.letter) && !t.ok) return false;
    return true;
}

bool passes_fields(const search_filter& f, const user_t& u) {
    return has(u.call, f.call) && ihas(u.name, f.name) && ihas(u.qth, f.qth) &&
           ihas(u.zip, f.zip) && has(u.mybbs, f.mybbs) && ihas(u.lastvia, f.via) &&
           has(u.speech, f.speech) && u.lastlogin >= f.since;
}

// The result points into f and is written through by the caller. Null makes the caller treat the
// word as a plain one.
char* filter_field(search_filter& f, char letter) {
    switch (letter) {
    case 'C': return f.call;
    case 'N': return f.name;
    case 'Q': return f.qth;
    case 'Z': return f.zip;
    case '@': return f.mybbs;
    case 'V': return f.via;
    case 'S': return f.speech;
    default: return nullptr;
    }
}

void copyvalue(char* out, const char* word, int len) {
    int n = 0;
    while (n < len && n < 11) out[n] = word[n], ++n;
    out[n] = 0;
    strupr_ascii(out);
}

// Takes the field filters out of args; the first other word is the call
// pattern unless C= was given. 0 after a bad date (message shown).
int parse_filters(char* args, search_filter& f) {
    // Example: "N=hans dl1 V=db0 x" sets name to HANS and via to DB0, takes DL1 as the call
    // pattern and ignores x.
    char pattern[12] = "";
    for (char* p = args; *p;) {
        while (*p && (unsigned char)*p <= ' ') ++p;
        char* word = p;
        while ((unsigned char)*p > ' ') ++p;
        const int len = int(p - word);
        if (!len) break;
        // Clearing bit 0x20 turns lower case into upper case and leaves '@' (0x40) as it is.
        const char letter = char(len >= 2 && word[1] == '=' ? (word[0] & ~0x20) : 0);
        if (letter == 'L') {
            char value[12];
            copyvalue(value, word + 2, len - 2);
            if (!(f.since = parsedate(value))) return 0;
        } else if (char* field = letter ? filter_field(f, letter) : nullptr) {
            copyvalue(field, word + 2, len - 2);
        } else {
            // A word with an unknown letter, such as X=5, also lands here and becomes the pattern
            // if it is the first.
            if (!pattern[0]) copyvalue(pattern, word, len);
            continue;
        }
        std::memset(word, ' ', std::size_t(len));
    }
    // Done after the loop so that C= wins wherever it stands in the line. An empty C= leaves the
    // pattern in force.
    if (!f.call[0]) std::strcpy(f.call, pattern);
    return 1;
}

int password_state(const user_t& u) {
    if (!u.password[0]) return 0;
    return u.password[0] == 1 ? 2 : 1;
}

void print_user(const user_t& u, std::int32_t now) {
    char bbs[40];
    std::strcpy(bbs, u.mybbs);
    cut_at(bbs, '.');
    putf("%-6s %c%-6.6s ", u.call, u.mybbsok ? '@' : '?', bbs);
    putf("%-12.12s %-12.12s %-5.5s %5ld %4s %-7.7s ", u.name, u.qth, u.zip, long(u.logins),
         durstr(now - u.lastlogin, 1), u.lastvia);
    // The digits follow the letters PTHRSUNAF of the heading in usersearch(), with the speech text
    // under the last S. Change both together.
    putf("%u%u%u%u%u%u%u%u%u%s\n", unsigned(password_state(u)), unsigned(u.ttypw[0] != 0),
         unsigned(u.helplevel), unsigned(u.readlock), unsigned(u.status), unsigned(ufwd_set(u)),
         unsigned(u.nopurge), unsigned(u.away), unsigned(u.fhold), u.speech);
}

} // namespace

void usersearch(char* args) {
    setfuncname("usersearch");
    const session_t* s = cursession();
    const std::uint32_t o = s ? s->options : 0;
    search_filter f;
    // The empty literal is never written to, because the parser's loop ends on its first byte.
    if (!parse_filters(args ? args : const_cast<char*>(""), f)) return;
    const bool countonly = optbit(o, 'C');
    if (!countonly)
        putf("Call   Mybbs   Name         QTH          ZIP    Logs Last via     PTHRSUNAFS\n");
    userscan scan;
    user_t u{};
    unsigned long matches = 0;
    const std::int32_t now = systime();
    while (scan.next(u)) {
        // Asked before the filters, so that a long run without a match still yields and can be
        // stopped. The record just read is then counted but not tested.
        if (pause_point(scan.records())) break;
        if (!passes_options(o, u) || !passes_fields(f, u)) continue;
        ++matches;
        if (!countonly) print_user(u, now);
        if (optbit(o, 'F')) break;
    }
    // Also reached after a stop or option F, so the totals cover only the part read so far.
    putm(259, scan.records(), matches);
}

void listcalls(const char* pattern, int loggedonly) {
    setfuncname("listcalls");
    char pat[12];
    // Upper-cased and cut to 11 characters. An empty pattern matches each call, since strstr finds
    // an empty string everywhere.
    copyvalue(pat, pattern ? pattern : "", int(std::strlen(pattern ? pattern : "")));
    putm(loggedonly ? 261 : 260);
    userscan scan;
    user_t u{};
    int column = 0;
    while (scan.next(u)) {
        if (pause_point(scan.records())) break;
        if ((loggedonly && !u.lastlogin) || !std::strstr(u.call, pat)) continue;
        putf("%-7s", u.call);
        // Eleven calls of at least 7 characters make a row of 77.
        if (++column == 11) {
            putf("\n");
            column = 0;
        }
    }
    if (column) putf("\n");
}

} // namespace vm
