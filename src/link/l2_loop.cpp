// l2_loop.cpp — the loopback port: stations played by a test in the same
// process. Their connections come in and go out exactly like radio links
// (pending until accepted, any call and path) and show in the monitor.
#include "link/l2loop.h"

#include "link/l2_addr.h"
#include "link/l2_link.h"

#include <cstdio>
#include <cstring>
#include <deque>

namespace vm::l2 {

namespace {

// Plays the far end of loopback links inside the process, using a table of stations and a table of
// listeners. For a connection into the box, loop_connect creates a waiting link whose conn is the
// station number; bytes sent before acceptance sit in early until loop_accept passes them on. For
// a connection out of the box, loop_route finds a listener, loop_connect_out reserves a station,
// and loop_poll answers it and queues its number for loop_accepted. Box output lands in the inbox
// through loop_deliver and leaves through loop_recv.
constexpr int MAXSTATIONS = 128;
constexpr int MAXLISTENERS = 16;
constexpr int INBOXMAX = 65536;

struct station {
    bool used = false;
    int h = 0;
    bool connecting = false;               // outgoing link of the box, answered at the next poll
    int listener = 0;
    std::vector<std::uint8_t> inbox;       // what the box sent
    std::vector<std::uint8_t> early;       // sent before the box accepted
};

struct listener {
    bool used = false;
    address call{};
    std::deque<int> accepted;
};

// Slot 0 stays unused in both tables, so 0 can mean "none" or "failed" wherever a number is
// returned.
station stations[MAXSTATIONS + 1];
listener listeners[MAXLISTENERS + 1];

// A station whose link has ended and who has nothing left to read is reused.
bool spent(const station& st) {
    const link* l = link_get(st.h);
    // Unread inbox bytes keep the slot, so a test can still read the box's last output after the
    // link has ended.
    return !st.connecting && (!l || l->phase == LP_GONE) && st.inbox.empty();
}

int new_station() {
    for (int i = 1; i <= MAXSTATIONS; ++i)
        if (!stations[i].used || spent(stations[i])) {
            stations[i] = station{};
            stations[i].used = true;
            return i;
        }
    return 0;
}

station* get(int s) { return s >= 1 && s <= MAXSTATIONS && stations[s].used ? &stations[s] : nullptr; }

} // namespace

int loop_connect(const char* from, const char* to, const char* via) {
    const int s = new_station();
    if (!s) return 0;
    char path[200];
    std::snprintf(path, sizeof path, "%s %s", to ? to : "", via ? via : "");
    addrblock a;
    make_address(a, from, path);
    conninfo ci{};
    // The link is described from the box's side: the calling station is the remote end and the
    // called address the local one.
    ci.remote = a.source;
    ci.local = a.dest;
    ci.ndigi = a.ndigi;
    for (int i = 0; i < a.ndigi; ++i) ci.digi[i] = a.digi[i];
    const int h = link_new(LP_WAITING, TR_LOOP, s, LOOPPORT, ci);
    if (!h) {
        stations[s] = station{};
        return 0;
    }
    stations[s].h = h;
    mon_link(*link_get(h), FT_SABM, false);
    return s;
}

int loop_status(int s) {
    const station* st = get(s);
    const link* l = st ? link_get(st->h) : nullptr;
    if (!l) return LOOP_GONE;
    switch (l->phase) {
    case LP_UP:
    case LP_CLOSING: return LOOP_CONNECTED;
    case LP_PREPARED:
    case LP_CONNECTING:
    case LP_WAITING:
    case LP_OFFERED: return LOOP_WAITING;
    case LP_GONE:
    case LP_FREE: return LOOP_GONE;
    }
    return LOOP_GONE;
}

int loop_send(int s, const void* bytes, int len) {
    station* st = get(s);
    const int status = loop_status(s);
    if (!st || status == LOOP_GONE || len < 0) return -1;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    // Bytes for a link not yet accepted are held back in order.
    if (status == LOOP_WAITING) st->early.insert(st->early.end(), p, p + len);
    else link_rx(st->h, p, len);
    return len;
}

int loop_recv(int s, void* buf, int max) {
    station* st = get(s);
    if (!st || max <= 0) return 0;
    const int n = std::min<int>(max, int(st->inbox.size()));
    if (n <= 0) return 0;
    std::memcpy(buf, st->inbox.data(), std::size_t(n));
    // What did not fit stays for the next call: 10 bytes read with max 4 come out as 4, 4 and 2,
    // then 0.
    st->inbox.erase(st->inbox.begin(), st->inbox.begin() + n);
    return n;
}

void loop_disconnect(int s) {
    station* st = get(s);
    link* l = st ? link_get(st->h) : nullptr;
    if (!l) return;
    if (l->phase == LP_WAITING || l->phase == LP_OFFERED || l->phase == LP_CONNECTING)
        link_phase_set(*l, LP_GONE);
    else
        link_broken(st->h);
}

int loop_listen(const char* call) {
    for (int i = 1; i <= MAXLISTENERS; ++i)
        if (!listeners[i].used) {
            listeners[i] = listener{};
            listeners[i].used = true;
            addr_from_text(listeners[i].call, call);
            return i;
        }
    return 0;
}

int loop_accepted(int id) {
    if (id < 1 || id > MAXLISTENERS || !listeners[id].used || listeners[id].accepted.empty()) return 0;
    const int s = listeners[id].accepted.front();
    listeners[id].accepted.pop_front();
    return s;
}

void loop_ui(const char* from, const char* to, std::uint8_t pid, const void* data, int len) {
    frameblock f{};
    addr_from_text(f.source, from);
    addr_from_text(f.dest, to);
    f.port = LOOPPORT;
    f.type = FT_UI;
    f.command = 1;
    f.pid = pid;
    f.len = std::uint16_t(len < 0 ? 0 : len);
    f.data = static_cast<const std::uint8_t*>(data);
    mon_frame(f);
}

void loop_reset() {
    // The links go first, because their handles are found only in the station table wiped below.
    for (int i = 1; i <= MAXSTATIONS; ++i)
        if (stations[i].used && link_get(stations[i].h)) link_free(stations[i].h);
    for (auto& s : stations) s = station{};
    for (auto& l : listeners) l = listener{};
}

void loop_poll() {
    for (int i = 1; i <= MAXSTATIONS; ++i) {
        station& st = stations[i];
        if (!st.used || !st.connecting) continue;
        // Cleared before the link is checked, so a connection is answered at most once; if the box
        // gave up meanwhile, no listener hears of it.
        st.connecting = false;
        const link* l = link_get(st.h);
        if (!l || l->phase != LP_CONNECTING) continue;
        link_accepted(st.h);
        listeners[st.listener].accepted.push_back(i);
    }
}

// ---- the port kind's side of the link operations --------------------------------------

int loop_room(int conn) {
    const station* st = get(conn);
    // With 65000 bytes unread the room is 536. An unknown station reports full room, so it never
    // holds up a writer.
    return st ? INBOXMAX - int(st->inbox.size()) : INBOXMAX;
}

void loop_deliver(int conn, const std::uint8_t* data, int n) {
    if (station* st = get(conn)) st->inbox.insert(st->inbox.end(), data, data + n);
}

void loop_accept(int conn) {
    station* st = get(conn);
    if (!st || st->early.empty()) return;
    // accept() has already set LP_UP, so the early bytes reach a link that is up, ahead of
    // anything sent later.
    link_rx(st->h, st->early.data(), int(st->early.size()));
    st->early.clear();
}

// Nothing to do for either call: the link's phase goes to LP_GONE in the caller, and loop_status
// reads it from there.
void loop_refuse(int) {}
void loop_hangup(int) {}

int loop_route(const address& dest) {
    for (int i = 1; i <= MAXLISTENERS; ++i)
        if (listeners[i].used && addr_same_call(listeners[i].call, dest)) return i;
    return 0;
}

int loop_connect_out(int h, int id) {
    if (id < 1 || id > MAXLISTENERS || !listeners[id].used) return -1;
    const int s = new_station();
    if (!s) return -1;
    stations[s].h = h;
    // The answer waits for loop_poll, because start() can store the station number in the link
    // only after this returns.
    stations[s].connecting = true;
    stations[s].listener = id;
    return s;
}

} // namespace vm::l2
