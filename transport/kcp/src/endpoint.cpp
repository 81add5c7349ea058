// KCP endpoint: input parsing, acknowledgement and window handling, retransmission and flush.
#include <kcp/endpoint.h>

#include <algorithm>
#include <cstring>

namespace Kcp {

namespace {

// Cuts messages into numbered segments, packs them into datagrams and rebuilds the peer's messages
// in order. Send only queues fragments; Flush numbers them, moves them to sndBuf_ and writes acks,
// probes and data through out_. Input releases acknowledged segments from sndBuf_, notes the acks
// it owes, and passes data through rcvBuf_, which may have gaps, to the gapless rcvQueue_ that
// Recv empties. Time comes solely from Update, so round-trip samples and resend deadlines are as
// fine as its calls, and Flush does nothing before the first one.
constexpr uint32_t kMinMtu = 50;
constexpr uint32_t kMaxFragments = 127;  // frg is one byte and counts down from count - 1
constexpr uint32_t kMaxRto = 60000;
constexpr uint32_t kProbeInitial = 5000;
constexpr uint32_t kProbeLimit = 120000;
// A clock this many ms away from the planned flush, in either direction, restarts the flush
// schedule instead of being caught up.
constexpr int32_t kClockJump = 10000;

}  // namespace

Endpoint::Endpoint(const Config& config, Output output) : cfg_(config), output_(std::move(output)) {
    if (cfg_.mtu < kMinMtu) {
        throw Error("KCP mtu " + std::to_string(cfg_.mtu) + " is below " + std::to_string(kMinMtu));
    }
    if (cfg_.sndWnd == 0 || cfg_.rcvWnd == 0 || cfg_.rcvWnd > 65535) {
        throw Error("KCP windows must be between 1 and 65535 segments");
    }
    if (!output_) throw Error("KCP endpoint needs an output");
    cfg_.interval = std::clamp<uint32_t>(cfg_.interval, 10, 5000);
    // With the default mtu of 1400 this leaves 1376 payload bytes, so one full segment fills a
    // datagram exactly.
    mss_ = cfg_.mtu - static_cast<uint32_t>(kHeaderSize);
    rxRto_ = cfg_.initialRto;
    out_.resize(cfg_.mtu);
}

// A pooled segment comes back with empty data but its old header fields, so callers must set each
// field they later read.
Endpoint::List::iterator Endpoint::Take(List& target, List::iterator pos) {
    if (pool_.empty()) return target.emplace(pos);
    target.splice(pos, pool_, pool_.begin());
    return std::prev(pos);
}

// The iterator stays valid but now points into pool_, so a loop over the source list must not
// advance through it afterwards.
void Endpoint::Release(List& from, List::iterator it) {
    it->data.clear();
    pool_.splice(pool_.begin(), from, it);
}

int Endpoint::Send(std::span<const uint8_t> message) {
    const size_t len = message.size();
    // An empty message still takes one segment. With 1376 bytes per segment, 3000 bytes need (3000
    // + 1375) / 1376 = 3: 1376, 1376 and 248.
    const size_t count = len <= mss_ ? 1 : (len + mss_ - 1) / mss_;
    const size_t limit = std::min<size_t>(kMaxFragments, cfg_.rcvWnd);
    if (count > limit) {
        throw Error("KCP message of " + std::to_string(len) + " bytes needs " +
                    std::to_string(count) + " fragments; at most " + std::to_string(limit) +
                    " fit the receive window");
    }
    const uint8_t* p = message.data();
    size_t left = len;
    for (size_t i = 0; i < count; ++i) {
        const size_t size = std::min<size_t>(left, mss_);
        auto seg = Take(sndQueue_, sndQueue_.end());
        seg->data.assign(p, p + size);
        // Three fragments carry 2, 1, 0; the zero marks the end of the message for PeekSize and
        // Recv.
        seg->frg = static_cast<uint32_t>(count - i - 1);
        p += size;
        left -= size;
    }
    return static_cast<int>(len);
}

int Endpoint::PeekSize() const {
    if (rcvQueue_.empty()) return -1;
    const Segment& first = rcvQueue_.front();
    if (first.frg == 0) return static_cast<int>(first.data.size());
    // rcvQueue_ has no gaps, so holding frg + 1 segments means the rest of this message is there.
    if (rcvQueue_.size() < first.frg + 1) return -1;
    size_t total = 0;
    for (const Segment& seg : rcvQueue_) {
        total += seg.data.size();
        if (seg.frg == 0) break;
    }
    return static_cast<int>(total);
}

int Endpoint::Recv(std::span<uint8_t> out) {
    if (rcvQueue_.empty()) return -1;
    const int size = PeekSize();
    if (size < 0) return -2;
    if (static_cast<size_t>(size) > out.size()) return -3;

    // Must be read before the loop below frees room, or the change from full to open would go
    // unnoticed.
    const bool wasFull = rcvQueue_.size() >= cfg_.rcvWnd;
    size_t at = 0;
    while (!rcvQueue_.empty()) {
        auto it = rcvQueue_.begin();
        const uint32_t frg = it->frg;
        if (!it->data.empty()) std::memcpy(out.data() + at, it->data.data(), it->data.size());
        at += it->data.size();
        Release(rcvQueue_, it);
        if (frg == 0) break;
    }
    // Segments that arrived while the queue was full wait in rcvBuf_; the room just made may let
    // them through.
    MoveToRecvQueue();
    // A peer that saw a window of 0 has stopped sending new data; announcing the open window
    // spares it the wait for its next probe.
    if (wasFull && rcvQueue_.size() < cfg_.rcvWnd) tellFlag_ = true;
    return size;
}

void Endpoint::MoveToRecvQueue() {
    // With rcvNxt_ at 5 and 5, 6, 8 buffered, 5 and 6 move and rcvNxt_ stops at 7. It advances
    // nowhere else, so the una sent to the peer covers just what reached the queue.
    while (!rcvBuf_.empty() && rcvBuf_.front().sn == rcvNxt_ && rcvQueue_.size() < cfg_.rcvWnd) {
        rcvQueue_.splice(rcvQueue_.end(), rcvBuf_, rcvBuf_.begin());
        ++rcvNxt_;
    }
}

void Endpoint::UpdateRtt(int32_t rtt) {
    // The first sample seeds both values: 80 ms gives srtt_ 80, rttval_ 40 and, at interval 100,
    // an rto of 80 + max(100, 160) = 240.
    if (srtt_ == 0) {
        srtt_ = rtt;
        rttval_ = rtt / 2;
    } else {
        const int32_t delta = rtt > srtt_ ? rtt - srtt_ : srtt_ - rtt;
        // Weighted means of values up to INT32_MAX: summed in 64 bits, the result fits again.
        rttval_ = static_cast<int32_t>((3 * int64_t{rttval_} + delta) / 4);
        srtt_ = static_cast<int32_t>((7 * int64_t{srtt_} + rtt) / 8);
        // Zero means "no sample yet", so a running mean must not fall back to it.
        if (srtt_ < 1) srtt_ = 1;
    }
    const int64_t rto =
        static_cast<int64_t>(srtt_) + std::max<int64_t>(cfg_.interval, 4 * int64_t{rttval_});
    rxRto_ = static_cast<uint32_t>(std::clamp<int64_t>(rto, cfg_.minRto, kMaxRto));
}

void Endpoint::ShrinkBuf() {
    // With nothing in flight, everything numbered so far has been acknowledged.
    sndUna_ = sndBuf_.empty() ? sndNxt_ : sndBuf_.front().sn;
}

void Endpoint::ParseAck(uint32_t sn) {
    if (Diff(sn, sndUna_) < 0 || Diff(sn, sndNxt_) >= 0) return;
    for (auto it = sndBuf_.begin(); it != sndBuf_.end(); ++it) {
        if (it->sn == sn) {
            Release(sndBuf_, it);
            break;
        }
        // sndBuf_ is sorted by sn, so passing the place means this segment was already released.
        if (Diff(sn, it->sn) < 0) break;
    }
}

// una is cumulative: the peer holds everything before it, which also makes up for lost single
// acks.
void Endpoint::ParseUna(uint32_t una) {
    while (!sndBuf_.empty() && Diff(sndBuf_.front().sn, una) < 0) {
        Release(sndBuf_, sndBuf_.begin());
    }
}

void Endpoint::ParseFastack(uint32_t sn, uint32_t ts) {
    if (Diff(sn, sndUna_) < 0 || Diff(sn, sndNxt_) >= 0) return;
    for (Segment& seg : sndBuf_) {
        if (Diff(sn, seg.sn) < 0) break;
        // Counts only segments last sent no later than the acknowledged one; a copy resent since
        // then has not been overtaken.
        if (sn != seg.sn && Diff(ts, seg.ts) >= 0) ++seg.fastack;
    }
}

void Endpoint::ParseData(const Header& h, const uint8_t* payload) {
    // At rcvNxt_ 10 and a window of 128, sn 10 to 137 are accepted.
    if (Diff(h.sn, rcvNxt_ + cfg_.rcvWnd) >= 0 || Diff(h.sn, rcvNxt_) < 0) return;

    // Search from the tail: in-order arrival is the common case.
    auto pos = rcvBuf_.end();
    while (pos != rcvBuf_.begin()) {
        auto prev = std::prev(pos);
        if (prev->sn == h.sn) return;  // duplicate
        if (Diff(h.sn, prev->sn) > 0) break;
        pos = prev;
    }
    auto seg = Take(rcvBuf_, pos);
    seg->sn = h.sn;
    seg->frg = h.frg;
    seg->data.assign(payload, payload + h.len);
    MoveToRecvQueue();
}

int Endpoint::Input(std::span<const uint8_t> datagram) {
    const uint8_t* p = datagram.data();
    size_t size = datagram.size();
    if (p == nullptr || size < kHeaderSize) return -1;

    bool sawAck = false;
    uint32_t maxAck = 0, latestTs = 0;

    while (size >= kHeaderSize) {
        const Header h = DecodeHeader(p);
        if (h.conv != cfg_.conv) return -1;
        size -= kHeaderSize;
        p += kHeaderSize;
        // The length is checked against the bytes left after the header, so no payload read can
        // run past the datagram.
        if ((h.len & 0x80000000u) != 0 || h.len > size) return -2;
        if (h.cmd < kCmdPush || h.cmd > kCmdWindowTell) return -3;

        // Each segment, whatever its command, carries the peer's window and una. sndUna_ has to be
        // refreshed before the switch because ParseAck tests against it.
        rmtWnd_ = h.wnd;
        ParseUna(h.una);
        ShrinkBuf();

        switch (h.cmd) {
            case kCmdAck: {
                // An ack echoes the timestamp of the data it answers; one ahead of our clock gives
                // no usable sample.
                const int32_t rtt = Diff(current_, h.ts);
                if (rtt >= 0) UpdateRtt(rtt);
                ParseAck(h.sn);
                ShrinkBuf();
                if (!sawAck) {
                    sawAck = true;
                    maxAck = h.sn;
                    latestTs = h.ts;
                } else if (Diff(h.sn, maxAck) > 0 && Diff(h.ts, latestTs) > 0) {
                    maxAck = h.sn;
                    latestTs = h.ts;
                }
                break;
            }
            case kCmdPush:
                // Data below rcvNxt_ is acknowledged again, since the earlier ack may have been
                // lost. Data beyond the window is neither stored nor acknowledged, so the peer
                // keeps it and resends.
                if (Diff(h.sn, rcvNxt_ + cfg_.rcvWnd) < 0) {
                    ackList_.emplace_back(h.sn, h.ts);
                    if (Diff(h.sn, rcvNxt_) >= 0) ParseData(h, p);
                }
                break;
            case kCmdWindowAsk:
                tellFlag_ = true;
                break;
            default:  // window tell: its window was applied above
                break;
        }
        p += h.len;
        size -= h.len;
    }

    // Runs once per datagram with the furthest ack, so a batch of acks adds at most one skip to a
    // segment.
    if (sawAck) ParseFastack(maxAck, latestTs);
    return 0;
}

uint16_t Endpoint::FreeWindow() const {
    // Out-of-order segments in rcvBuf_ do not count as used.
    const size_t used = rcvQueue_.size();
    return used >= cfg_.rcvWnd ? 0 : static_cast<uint16_t>(cfg_.rcvWnd - used);
}

void Endpoint::EmitPending() {
    if (outLen_ > 0) {
        output_(std::span<const uint8_t>(out_.data(), outLen_));
        outLen_ = 0;
    }
}

void Endpoint::Append(const Header& h, const uint8_t* payload) {
    const size_t need = kHeaderSize + h.len;
    if (outLen_ + need > out_.size()) EmitPending();
    EncodeHeader(h, out_.data() + outLen_);
    if (h.len > 0) std::memcpy(out_.data() + outLen_ + kHeaderSize, payload, h.len);
    outLen_ += need;
}

void Endpoint::Flush() {
    if (!updated_) return;

    Header h;
    h.conv = cfg_.conv;
    // Window and una are fixed here for all segments of this flush; frg and len stay 0 until the
    // data loop.
    h.wnd = FreeWindow();
    h.una = rcvNxt_;

    h.cmd = kCmdAck;
    for (const auto& [sn, ts] : ackList_) {
        h.sn = sn;
        h.ts = ts;
        Append(h, nullptr);
    }
    ackList_.clear();

    if (rmtWnd_ == 0) {
        // The first flush that sees a closed window only starts the timer. Probes then go out
        // after 5000 ms, 7500 ms more, 11250 ms more and so on, up to 120000.
        if (probeWait_ == 0) {
            probeWait_ = kProbeInitial;
            tsProbe_ = current_ + probeWait_;
        } else if (Diff(current_, tsProbe_) >= 0) {
            probeWait_ = std::max(probeWait_, kProbeInitial);
            probeWait_ += probeWait_ / 2;
            probeWait_ = std::min(probeWait_, kProbeLimit);
            tsProbe_ = current_ + probeWait_;
            askFlag_ = true;
        }
    } else {
        probeWait_ = 0;
        tsProbe_ = 0;
    }

    h.sn = 0;
    h.ts = 0;
    if (askFlag_) {
        h.cmd = kCmdWindowAsk;
        Append(h, nullptr);
    }
    if (tellFlag_) {
        h.cmd = kCmdWindowTell;
        Append(h, nullptr);
    }
    askFlag_ = tellFlag_ = false;

    // A closed window stops new segments from being numbered, but those already in sndBuf_ are
    // still resent.
    const uint32_t window = std::min(cfg_.sndWnd, rmtWnd_);
    while (!sndQueue_.empty() && Diff(sndNxt_, sndUna_ + window) < 0) {
        auto it = sndQueue_.begin();
        it->sn = sndNxt_++;
        // The segment may come from the pool with counts from its last use; xmit 0 marks it as
        // never sent.
        it->xmit = 0;
        it->fastack = 0;
        sndBuf_.splice(sndBuf_.end(), sndQueue_, it);
    }

    const uint32_t resent = cfg_.resend > 0 ? cfg_.resend : 0xFFFFFFFFu;
    // An rto of 200 adds 25 ms, so the first timeout falls after 225.
    const uint32_t firstMargin = cfg_.nodelay == 0 ? rxRto_ >> 3 : 0;

    h.cmd = kCmdPush;
    for (Segment& seg : sndBuf_) {
        bool send = false;
        if (seg.xmit == 0) {
            send = true;
            seg.xmit = 1;
            seg.rto = rxRto_;
            seg.resendTs = current_ + seg.rto + firstMargin;
        } else if (Diff(current_, seg.resendTs) >= 0) {
            send = true;
            ++seg.xmit;
            ++timeoutXmits_;
            // From 200, with rxRto_ steady at 200, the next two timeouts are 400 and 800 in mode
            // 0, 300 and 450 in mode 1, 300 and 400 from mode 2 on.
            if (cfg_.nodelay == 0) {
                seg.rto += std::max(seg.rto, rxRto_);
            } else if (cfg_.nodelay == 1) {
                seg.rto += seg.rto / 2;
            } else {
                seg.rto += rxRto_ / 2;
            }
            seg.resendTs = current_ + seg.rto;
        } else if (seg.fastack >= resent && (seg.xmit <= cfg_.fastLimit || cfg_.fastLimit == 0)) {
            // Enough later segments were acknowledged to presume this one lost. It goes out before
            // its timeout and its rto does not grow.
            send = true;
            ++seg.xmit;
            seg.fastack = 0;
            seg.resendTs = current_ + seg.rto;
        }
        if (!send) continue;

        // Stamped anew on each transmission, so the echoed ack times this copy and ParseFastack
        // can tell it from older ones.
        seg.ts = current_;
        h.frg = static_cast<uint8_t>(seg.frg);
        h.ts = seg.ts;
        h.sn = seg.sn;
        h.len = static_cast<uint32_t>(seg.data.size());
        Append(h, seg.data.data());
        if (seg.xmit >= cfg_.deadLink) dead_ = true;
    }
    // Append emits only when the next segment does not fit, so the last partly filled datagram
    // leaves here.
    EmitPending();
}

void Endpoint::Update(uint32_t now) {
    current_ = now;
    if (!updated_) {
        updated_ = true;
        tsFlush_ = now;
    }
    int32_t slap = Diff(now, tsFlush_);
    if (slap >= kClockJump || slap < -kClockJump) {
        tsFlush_ = now;
        slap = 0;
    }
    if (slap >= 0) {
        tsFlush_ += cfg_.interval;
        // At interval 100 with a flush due at 1000, a call at 1030 plans 1100 and keeps the grid;
        // a call at 1250 has missed 1100 and plans 1350.
        if (Diff(now, tsFlush_) >= 0) tsFlush_ = now + cfg_.interval;
        Flush();
    }
}

uint32_t Endpoint::Check(uint32_t now) const {
    if (!updated_) return now;
    uint32_t tsFlush = tsFlush_;
    const int32_t slap = Diff(now, tsFlush);
    if (slap >= kClockJump || slap < -kClockJump) tsFlush = now;
    if (Diff(now, tsFlush) >= 0) return now;

    int32_t minimal = Diff(tsFlush, now);
    // A resend deadline may come before the next planned flush, so the earliest of them shortens
    // the wait.
    for (const Segment& seg : sndBuf_) {
        const int32_t diff = Diff(seg.resendTs, now);
        if (diff <= 0) return now;
        minimal = std::min(minimal, diff);
    }
    minimal = std::min<int32_t>(minimal, static_cast<int32_t>(cfg_.interval));
    return now + static_cast<uint32_t>(minimal);
}

}  // namespace Kcp
