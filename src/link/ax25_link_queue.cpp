// ax25_link_queue.cpp — the send queue cut into I frames of at most N1 bytes,
// the window of k frames, retransmission, and the receive buffer whose limit
// turns the link busy (RNR) while the owner does not read.
#include "link/ax25_link.h"

#include <algorithm>

namespace vm::ax25 {

// 2.2 "I frame pops off queue", for every frame the window and the peer allow.
// Frames between V(S) and V(T) go again as they were cut; after them new
// frames are cut from the queue: full ones at once, a short one once pushed.
// Nothing goes in timer recovery: the answer to the poll then names exactly
// the frames lost, where frames sent after the poll would still be on the way
// and be sent twice.
void data_link::pump() {
    if (_state != link_state::s3_connected) return;
    if (_peer_busy && _t1 == NO_DEADLINE && (queued() > 0 || _vs != _vt)) {
        stop_t3();                  // a busy peer is polled while anything waits for it
        start_t1();
    }
    while (!_peer_busy && seqdiff(_vs, _va) < _k) {
        if (_vs != _vt) {
            send_i(_vs, true);
            _vs = seq(_vs + 1);
            continue;
        }
        const std::size_t avail = queued();
        if (avail == 0 || (avail < std::size_t(_n1) && _pushed == 0)) break;
        const std::size_t n = std::min(avail, std::size_t(_n1));
        auto from = _tx.begin() + std::ptrdiff_t(_tx_off);
        _sent[_vs].assign(from, from + std::ptrdiff_t(n));
        _resent[_vs] = false;
        _sent_bytes += n;
        _tx_off += n;
        _pushed = _pushed > n ? _pushed - n : 0;
        _vt = seq(_vs + 1);
        send_i(_vs, false);
        _vs = _vt;
    }
    if (_tx_off == _tx.size()) {
        _tx.clear();
        _tx_off = 0;
    } else if (_tx_off > 4096 && _tx_off * 2 > _tx.size()) {
        _tx.erase(_tx.begin(), _tx.begin() + std::ptrdiff_t(_tx_off));
        _tx_off = 0;
    }
    maybe_release();
}

void data_link::maybe_release() {
    if (_disc_requested && linked() && queued() == 0 && _va == _vt) release();
}

// 2.2 "invoke retransmission": every frame from N(R) on goes again.
void data_link::retransmit_from(std::uint8_t nr) {
    _vs = nr;
}

void data_link::discard_queues() {
    _tx.clear();
    _tx_off = 0;
    _pushed = 0;
    for (auto& s : _sent) s.clear();
    std::fill(std::begin(_resent), std::end(_resent), false);
    _sent_bytes = 0;
    _vs = _vt = _va;
}

// Own receiver busy from the buffer: set at the limit, cleared when half of
// it has been read, each change told to the peer at once.
void data_link::update_busy() {
    if (!_own_busy && readable() >= _par.rxlimit) {
        _own_busy = true;
        if (linked()) send_s(ftype::RNR, false, false);
    } else if (_own_busy && readable() < _par.rxlimit / 2) {
        _own_busy = false;
        if (linked()) send_s(ftype::RR, false, false);
    }
}

} // namespace vm::ax25
