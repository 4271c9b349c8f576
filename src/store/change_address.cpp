// change_address.cpp — a new forward address ("@" field) for a stored
// message, and its forward line filled anew by the forward decision.
//
// The "@" field of the header line keeps its width (39 characters, 24 in
// files of the older layout), so the header is rewritten in place; a new
// BID for a personal message that goes to another box is written over the
// old one, which has 12 characters of room.
#include "store/read.h"

#include "commands/cmdoptions.h"
#include "commands/session.h"
#include "kernel/sema.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "store/bid.h"
#include "store/mailfile.h"
#include "store/store_hooks.h"

#include <cstring>

namespace vm {

namespace {

constexpr int ATLEN = 39;
constexpr int WIDEFIELD = 40;
constexpr int NARROWFIELD = 24;
constexpr int INDEX_AT = 31;          // bytes 31-36
constexpr int INDEX_BID = 38;         // bytes 38-49
constexpr int CALLPART = 6;

// Length of the first part of an address (up to its first '.').
int firstpart(const char* address)
{
    return int(std::strcspn(address, "."));
}

// The new "@" field, exactly `width` characters.
void atfield(const char* address, int width, char* out)
{
    char addr[ATLEN + 1];
    std::snprintf(addr, sizeof addr, "%s", address);
    const int pad = width > WIDEFIELD ? ATLEN : NARROWFIELD;
    if (int(std::strlen(addr)) > pad) addr[firstpart(addr)] = 0;
    std::memset(out, ' ', std::size_t(width));
    const int n = int(std::strlen(addr)) < width ? int(std::strlen(addr)) : width;
    std::memcpy(out, addr, std::size_t(n));
    out[width] = 0;
}

// Rewrites the "@" field (and the BID when a new one is given) of the header
// line and the forward line. 1 written.
int patch_mailfile(const session_t* s, const char* newbid_)
{
    FILE* f = s_fopen(s->filename, "sr+t");
    if (!f) return 0;
    mailtop top;
    int done = 0;
    if (read_mailtop(f, top)) {
        const char* h = top.header;
        const char* at = std::strstr(h, " @");
        const char* end = at ? std::strstr(at + 2, " $") : nullptr;
        if (at && !end) end = std::strstr(at + 2, " #");
        if (at && end) {
            const int width = int(end - at) - 2;
            char field[sizeof top.header];
            atfield(s->at, width, field);
            done = patch_at(f, long(at - h) + 2, field, width);
            if (newbid_ && end[1] == '$') {
                char bid[BIDLEN + 1];
                std::snprintf(bid, sizeof bid, "%-12s", newbid_);
                done &= patch_at(f, long(end - h) + 2, bid, BIDLEN);
            }
        }
        char fwd[sizeof top.fwd];
        std::memset(fwd, '.', std::size_t(top.fwdlen));
        const int n = int(strnlen(s->rpath, std::size_t(top.fwdlen)));
        std::memcpy(fwd, s->rpath, std::size_t(n));
        done &= patch_at(f, top.fwdpos, fwd, top.fwdlen);
    }
    s_fclose(f);
    return done;
}

void patch_index(const session_t* s, const char* newbid_)
{
    const int part = firstpart(s->at);
    if (part > CALLPART) {
        trace(2, "change_address", "call %s too long", s->at);
        return;
    }
    char field[CALLPART + 1];
    std::snprintf(field, sizeof field, "%-6.*s", part, s->at);
    if (record_patch(s->listpath, s->mailname, nullptr, INDEX_AT, field, CALLPART) != 1) {
        trace(2, "change_address", "not found %s", s->mailname);
        return;
    }
    if (!newbid_) return;
    char bid[BIDLEN + 1];
    std::snprintf(bid, sizeof bid, "%-12s", newbid_);
    record_patch(s->listpath, s->mailname, nullptr, INDEX_BID, bid, BIDLEN);
}

} // namespace

int change_address(const char* address)
{
    setfuncname("change_address");
    session_t* s = cursession();
    if (!s || !s->filename[0] || !address || !parse_headerline()) return 0;
    const int oldpart = firstpart(s->at);
    const bool samebox = oldpart == firstpart(address) && !std::strncmp(s->at, address, std::size_t(oldpart));
    std::snprintf(s->at, sizeof s->at, "%.39s", address);
    const char* bid = nullptr;
    if (s->msgtype == 'P' && !samebox) bid = newbid();
    if (s->msgtype == 'P' || (s->optset & optbit('F'))) {
        if (!patch_mailfile(s, bid)) bid = nullptr;
        else if (bid) std::snprintf(s->bid, sizeof s->bid, "%s", bid);
    }
    wait_event(EV_SLICE);
    patch_index(s, bid);
    if (store_hooks.add_fwdfile) store_hooks.add_fwdfile("", 0, 0);
    return 1;
}

} // namespace vm
