// channel_table.h — the box's link channels: which layer-2 connection each
// channel carries, where its owner stands in the frame being read, and how
// much it may still queue for sending.
//
// Channels are numbered 1..70; entry 0 stands for "no channel" and the table
// keeps three spare entries so that a channel number from a task can be
// looked up without a range check at every use. A channel belongs to exactly
// one task (its tcb's `channel`); only the login daemon looks at the channels
// of others, and it only reads link states and frees channels whose link ended.
#pragma once

#include "link/l2api.h"

#include <cstdint>

namespace vm {

constexpr int MAXCHAN = 70;              // channels 1..70
constexpr int CHANTAB = 73;              // entries cleared at start
constexpr int TXCREDIT = 256;            // bytes granted by one room request
constexpr int FREECHANNELS = 255;        // the free-channel value of this interface

enum chan_state : std::uint8_t {
    CH_FREE = 0,
    CH_CONNECTING = 2,     // outgoing connection being set up
    CH_OUTGOING = 3,       // outgoing connection established, owned by the task that made it
    CH_USER = 4,           // a session's link: incoming, or outgoing and handed to a session
    CH_CLOSING = 5,        // being disconnected, its task waits for the end
};

struct chan_t {
    std::uint16_t credit;            // bytes that may still be queued without asking
    std::uint16_t handle;            // the service's handle, 0 none
    std::uint8_t state;              // chan_state
    std::uint8_t pending;            // a byte was queued and not yet flushed
    std::uint16_t readpos;           // next byte of the current frame
    const l2::rxframe* frame;        // current received frame, null none
    std::uint8_t ahead;              // the look-ahead character of the input test
    bool ahead_valid;
    bool after_cr = false;        // the last byte handed out was CR
    bool orphan;                     // its task was killed; freed once the link has ended
};

extern chan_t chans[CHANTAB];

// The result of init_tnc: one more than the last channel (71) while the
// layer-2 service serves the box, 0 without it.
extern int tncports;

chan_t* chan_get(int channel);           // null for 0 and numbers out of range
void chan_reset(chan_t& c);              // to state 0, every field cleared
void chan_clearall();
int chan_of_handle(int handle);          // the channel holding a handle, 0 none
int chan_firstfree(int from);            // first free channel from..70, 0 none
// A link state of the service means the connection is gone (0 or 1).
inline bool link_gone(int state) { return state == 0 || state == 1; }

} // namespace vm
