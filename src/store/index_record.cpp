// index_record.cpp — the 128 bytes of an index record, field by field.
//
// Every field has its fixed place; a text is cut to its place and padded with
// blanks, so no value can move the fields behind it.
#include "store/index.h"

#include "kernel/numcode.h"

#include <cstring>

namespace vm {

namespace {

// Positions and widths of the record.
constexpr int P_NAME = 0, W_NAME = 7;
constexpr int P_LT = 7;
constexpr int P_FROM = 8, W_FROM = 6;
constexpr int P_MARK = 14;
constexpr int P_BOARD = 15, W_BOARD = 8;
constexpr int P_READ = 22;
constexpr int P_TILDECH = 23;
constexpr int P_TILDE = 24, W_TILDE = 6;
constexpr int P_ATCH = 30;
constexpr int P_AT = 31, W_AT = 6;
constexpr int P_BIDCH = 37;
constexpr int P_BID = 38, W_BID = 12;
constexpr int P_LIFECH = 50;
constexpr int P_LIFE = 51, W_LIFE = 3;
constexpr int P_SIZECH = 54;
constexpr int P_LINES = 55, W_LINES = 2;
constexpr int P_SIZE = 57, W_SIZE = 3;
constexpr int P_TYPECH = 60;
constexpr int P_TYPE = 61;
constexpr int P_FLAGS = 62;
constexpr int P_DASH = 77;
constexpr int P_SUBJECT = 78;
constexpr int P_OLDSUBJECT = 61;
constexpr int P_END = 126;

constexpr std::uint32_t MAXLINES = 128u * 128u - 1;        // 2 base-128 digits
constexpr std::uint32_t MAXPACKED = 128u * 128u * 128u - 1;

// Copies text into its place, cut to `width`, padded with blanks.
void put(char* out, int pos, int width, const char* text) {
    int i = 0;
    for (; text && text[i] && i < width; ++i) out[pos + i] = text[i];
    for (; i < width; ++i) out[pos + i] = ' ';
}

// The subject: control characters shown as ".".
void put_subject(char* out, int pos, int width, const char* text) {
    put(out, pos, width, text);
    for (int i = 0; i < width; ++i)
        if (static_cast<unsigned char>(out[pos + i]) < 32) out[pos + i] = '.';
}

void put_number(char* out, int pos, int width, std::uint32_t value) {
    std::memcpy(out + pos, dezasc(value, width), std::size_t(width));
}

// The word at a position: it ends at the first blank (or NUL) or the width.
void word(const char* rec, int pos, int width, char* out) {
    int i = 0;
    for (; i < width && static_cast<unsigned char>(rec[pos + i]) > ' '; ++i) out[i] = rec[pos + i];
    out[i] = 0;
}

// A base-128 number, 0 when one of its characters is a blank (a damaged record).
std::uint32_t number(const char* rec, int pos, int width) {
    for (int i = 0; i < width; ++i)
        if (static_cast<unsigned char>(rec[pos + i]) <= ' ') return 0;
    return ascdez(rec + pos, width);
}

// The text from pos to the end of the record, trailing blanks and the line end removed.
void tail(const char* rec, int pos, char* out, int max) {
    int end = INDEXRECORD;
    for (int i = pos; i < INDEXRECORD; ++i)
        if (!rec[i]) {
            end = i;
            break;
        }
    while (end > pos && static_cast<unsigned char>(rec[end - 1]) <= ' ') --end;
    int n = end - pos;
    if (n > max) n = max;
    if (n < 0) n = 0;
    std::memcpy(out, rec + pos, std::size_t(n));
    out[n] = 0;
}

void three_digits(int value, char (&out)[4]) {
    if (value < 0) value = 0;
    if (value > 999) value = 999;
    out[0] = value >= 100 ? char('0' + value / 100) : ' ';
    out[1] = value >= 10 ? char('0' + value / 10 % 10) : ' ';
    out[2] = char('0' + value % 10);
    out[3] = 0;
}

} // namespace

void index_encode(const index_t& r, char (&out)[INDEXRECORD]) {
    std::memset(out, ' ', sizeof out);
    put(out, P_NAME, W_NAME, r.name);
    for (int i = 0; i < W_NAME; ++i)
        if (out[i] >= 'a' && out[i] <= 'z') out[i] = char(out[i] - 32);
    out[P_LT] = '<';
    put(out, P_FROM, W_FROM, r.from);
    out[P_MARK] = r.mark ? r.mark : '>';
    put(out, P_BOARD, W_BOARD, r.board);
    if (r.readmark == 'R') out[P_READ] = 'R';
    out[P_TILDECH] = '~';
    put(out, P_TILDE, W_TILDE, r.tilde);
    out[P_ATCH] = '@';
    put(out, P_AT, W_AT, r.at);
    out[P_BIDCH] = '$';
    put(out, P_BID, W_BID, r.bid);
    out[P_LIFECH] = '#';
    char life[4];
    three_digits(r.boardlife, life);
    put(out, P_LIFE, W_LIFE, life);
    out[P_SIZECH] = '%';
    put_number(out, P_LINES, W_LINES, r.lines > MAXLINES ? MAXLINES : r.lines);
    const std::uint32_t packed = packsize(r.size);
    put_number(out, P_SIZE, W_SIZE, packed > MAXPACKED ? MAXPACKED : packed);
    out[P_TYPECH] = '|';
    out[P_TYPE] = r.type ? r.type : '?';
    for (int i = 0; i < INDEXFLAGS; ++i) {
        const char c = r.flags[i];
        out[P_FLAGS + i] = static_cast<unsigned char>(c) > ' ' ? c : '!';
    }
    out[P_DASH] = '-';
    put_subject(out, P_SUBJECT, INDEXSUBJECT, r.subject);
    out[P_END] = '\r';
    out[P_END + 1] = '\n';
}

void index_decode(const char* rec, index_t& r_r) {
    index_t r{};
    word(rec, P_NAME, W_NAME, r.name);
    word(rec, P_FROM, W_FROM, r.from);
    r.mark = rec[P_MARK];
    word(rec, P_BOARD, W_BOARD, r.board);
    r.readmark = rec[P_READ] == 'R' ? 'R' : 0;
    word(rec, P_TILDE, W_TILDE, r.tilde);
    word(rec, P_AT, W_AT, r.at);
    word(rec, P_BID, W_BID, r.bid);
    char life[W_LIFE + 1];
    std::memcpy(life, rec + P_LIFE, W_LIFE);
    life[W_LIFE] = 0;
    for (char c : life)
        if (c >= '0' && c <= '9') r.boardlife = r.boardlife * 10 + (c - '0');
    r.lines = number(rec, P_LINES, W_LINES);
    r.size = unpacksize(number(rec, P_SIZE, W_SIZE));
    r.oldlayout = rec[P_TYPECH] != '|';
    if (r.oldlayout) {
        std::memset(r.flags, '!', INDEXFLAGS);
        tail(rec, P_OLDSUBJECT, r.subject, int(sizeof r.subject) - 1);
    } else {
        r.type = rec[P_TYPE];
        std::memcpy(r.flags, rec + P_FLAGS, INDEXFLAGS);
        tail(rec, P_SUBJECT, r.subject, INDEXSUBJECT);
    }
    r_r = r;
}

const char* index_marker(char kind, std::int32_t eqfield) {
    if (eqfield || kind == 'B') return "(BIN) ";
    switch (kind) {
    case '6': return "(7-) ";
    case '7': return "(7+) ";
    case '8': return "(7inf) ";
    case '9': return "(7txt) ";
    case 'H': return "(html) ";
    default: return "";
    }
}

} // namespace vm
