// index_load.cpp — between the current message of the session and an index
// record: the record a message gets, and the message a record gives back
// (listing, reading and forwarding work from records alone).
#include "store/index.h"

#include "commands/session.h"
#include "kernel/callcheck.h"
#include "kernel/fname.h"
#include "kernel/systime.h"
#include "kernel/task.h"

#include <cstdio>
#include <cstring>

namespace vm {

namespace {

constexpr int UNLIMITED = 999;
constexpr int LOWESTLIFE = -99;
constexpr std::int32_t DAY = 86400;

void copy(char* out, std::size_t size, const char* text) {
    std::snprintf(out, size, "%s", text ? text : "");
}

// Works on a copy cut to 8 characters, so callcheck never gets the caller's own text; an empty
// text is no call.
bool is_call(const char* text) {
    char probe[9];
    copy(probe, sizeof probe, text);
    return probe[0] && callcheck(probe);
}

// The part of an address the record has room for.
void first_part(const char* at, char (&out)[7]) {
    std::size_t n = 0;
    // Stops at the first '.' or '-' or after 6 characters, which leaves room for the NUL:
    // "AB1CDE-8.XY" gives "AB1CDE".
    for (; at[n] && at[n] != '.' && at[n] != '-' && n < sizeof out - 1; ++n) out[n] = at[n];
    out[n] = 0;
}

} // namespace

// Whole days left, negative once the lifetime is over: boardlife 30 stored 40 days ago gives -10.
// The floor of -99 keeps very old messages inside the 16 bits index_load casts to.
int remaining_life(int boardlife, std::int32_t stored, std::int32_t now) {
    if (boardlife == UNLIMITED) return UNLIMITED;
    std::int32_t age = (now - stored) / DAY;
    if (age < 0) age = 0;     // a clock set back must not lengthen a lifetime
    const std::int32_t left = boardlife - age;
    return left < LOWESTLIFE ? LOWESTLIFE : int(left);
}

void index_make(const char* name, const char* board, index_t& r_r) {
    index_t r{};
    const session_t* s = cursession();
    if (!s) {
        r_r = r;
        return;
    }
    copy(r.name, sizeof r.name, name);
    copy(r.from, sizeof r.from, s->from);
    r.mark = s->markchar ? s->markchar : '>';
    copy(r.board, sizeof r.board, board);
    r.readmark = s->readflag && s->userboard ? 'R' : 0;
    copy(r.tilde, sizeof r.tilde, s->tilde);
    first_part(s->at, r.at);
    copy(r.bid, sizeof r.bid, s->bid);
    r.boardlife = s->boardlife;
    r.lines = s->pcfield;
    r.size = s->msgsize > 0 ? std::uint32_t(s->msgsize) : 0;
    r.type = s->msgtype;
    std::memcpy(r.flags, s->msgflags, INDEXFLAGS);
    // The marker shares the INDEXSUBJECT characters with the subject: "(BIN) " takes 6, and a long
    // subject loses that much of its tail. index_load leaves the marker in the subject.
    const char* marker = index_marker(s->msgflags[3], s->eqfield);
    std::size_t n = std::strlen(marker);
    std::memcpy(r.subject, marker, n);
    for (std::size_t i = 0; n < INDEXSUBJECT && i < sizeof s->subject && s->subject[i]; ++i)
        r.subject[n++] = s->subject[i];
    r.subject[n] = 0;
    r_r = r;
}

std::int32_t index_load(const char* rec) {
    session_t* s = cursession();
    if (!s || !rec) return 0;
    index_t r;
    index_decode(rec, r);
    // A record without a name counts as stored at 0, so its age becomes the whole of utctime() in
    // days.
    const std::int32_t stored = r.name[0] ? f2time(r.name) : 0;
    copy(s->to, sizeof s->to, r.board);
    copy(s->from, sizeof s->from, r.from);
    copy(s->tilde, sizeof s->tilde, r.tilde);
    copy(s->at, sizeof s->at, r.at);
    copy(s->bid, sizeof s->bid, r.bid);
    // Undoes index_make, which writes '>' for a message without a mark character.
    s->markchar = r.mark == '>' ? 0 : r.mark;
    s->lifetime = std::int16_t(remaining_life(r.boardlife, stored, utctime()));
    s->pcfield = std::uint16_t(r.lines);
    s->msgsize = std::int32_t(r.size);
    // Worked out from the new `to` before the read flag and the old-layout type below, which both
    // depend on it.
    s->userboard = is_call(s->to) ? 1 : 0;
    s->readflag = s->userboard && r.readmark == 'R' ? 1 : 0;
    copy(s->subject, sizeof s->subject, r.subject);
    std::memcpy(s->msgflags, r.flags, INDEXFLAGS);
    // The old layout holds no type, so the addressee decides: a call gives 'P', anything else 'B'.
    if (r.oldlayout) s->msgtype = s->userboard ? 'P' : 'B';
    else s->msgtype = r.type;
    return stored;
}

} // namespace vm
