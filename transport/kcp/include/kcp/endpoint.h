// One end of a KCP conversation in message mode: an ARQ engine driven by a caller-supplied
// millisecond clock, fed received datagrams through Input and shipping its own through Output.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <kcp/segment.h>

namespace Kcp {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& what) : std::runtime_error(what) {}
};

struct Config {
    uint32_t conv = 0;
    uint32_t mtu = 1400;      // largest datagram; payload per segment is mtu - 24
    uint32_t sndWnd = 32;     // segments in flight at most
    uint32_t rcvWnd = 128;    // receive-queue capacity, also the acceptance window
    uint32_t interval = 100;  // flush period in ms, clamped to [10, 5000]
    uint32_t nodelay = 0;  // 0: doubling back-off and rto/8 first-send margin; 1: x1.5; 2+: linear
    uint32_t resend = 0;   // fast resend after this many skipping acks; 0 switches it off
    uint32_t fastLimit = 5;     // fast resend only while sent at most this often; 0 means no limit
    uint32_t initialRto = 200;  // rto before the first round-trip sample, ms
    uint32_t minRto = 100;      // lower bound of the rto estimate, ms
    uint32_t deadLink = 20;     // transmissions of one segment after which the link counts dead
};

// Not thread-safe: the owner serialises every call. The congestion window is not modelled:
// the send window is min(sndWnd, remote window), as with the no-congestion-window switch on.
class Endpoint {
public:
    // Called with each datagram to send; the bytes are only valid during the call.
    using Output = std::function<void(std::span<const uint8_t>)>;

    Endpoint(const Config& config, Output output);
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    // Queues one message; returns its size. Throws Error when it needs more fragments than
    // the receive window holds (the peer could never reassemble it). Nothing leaves before a flush.
    int Send(std::span<const uint8_t> message);

    // Size of the next complete message, or -1 when none is complete.
    int PeekSize() const;
    // Copies the next message out: its size, -1 when the queue is empty, -2 when the
    // message is incomplete, -3 when it does not fit (nothing consumed).
    int Recv(std::span<uint8_t> out);

    // Processes one received datagram: 0, -1 (too short or foreign conversation), -2 (bad
    // length), -3 (unknown command). Segments before an error keep their effect.
    int Input(std::span<const uint8_t> datagram);

    // Advances the clock; flushes on the interval grid.
    void Update(uint32_t now);
    // When Update should be called next (never more than one interval after now).
    uint32_t Check(uint32_t now) const;
    // Sends acks, probes and due data now, using the clock of the last Update.
    void Flush();

    // Segments queued or in flight, for back-pressure.
    uint32_t WaitSnd() const { return static_cast<uint32_t>(sndQueue_.size() + sndBuf_.size()); }
    // Segments not yet given a sequence number.
    uint32_t SendQueueCount() const { return static_cast<uint32_t>(sndQueue_.size()); }
    size_t PendingAcks() const { return ackList_.size(); }
    // True once some segment was sent deadLink times; never cleared.
    bool Dead() const { return dead_; }
    // Transmissions of the most often sent segment still waiting for its acknowledgement; 0 when
    // nothing is in flight.
    uint32_t MaxInFlightTransmissions() const {
        uint32_t most = 0;
        for (const Segment& seg : sndBuf_) most = seg.xmit > most ? seg.xmit : most;
        return most;
    }

    uint32_t Rto() const { return rxRto_; }
    uint32_t RemoteWindow() const { return rmtWnd_; }
    uint32_t SndUna() const { return sndUna_; }
    uint32_t SndNxt() const { return sndNxt_; }
    uint32_t RcvNxt() const { return rcvNxt_; }
    uint32_t TimeoutRetransmits() const { return timeoutXmits_; }
    const Config& config() const { return cfg_; }

private:
    struct Segment {
        uint32_t sn = 0;
        uint32_t frg = 0;
        uint32_t ts = 0;
        uint32_t resendTs = 0;
        uint32_t rto = 0;
        uint32_t fastack = 0;
        uint32_t xmit = 0;
        std::vector<uint8_t> data;  // keeps its capacity while pooled
    };
    using List = std::list<Segment>;

    // Moves a pooled segment (or a new one) to pos in target and returns it.
    List::iterator Take(List& target, List::iterator pos);
    void Release(List& from, List::iterator it);

    void UpdateRtt(int32_t rtt);
    void ShrinkBuf();
    void ParseAck(uint32_t sn);
    void ParseUna(uint32_t una);
    void ParseFastack(uint32_t sn, uint32_t ts);
    void ParseData(const Header& h, const uint8_t* payload);
    void MoveToRecvQueue();
    uint16_t FreeWindow() const;
    void Append(const Header& h, const uint8_t* payload);
    void EmitPending();

    Config cfg_;
    Output output_;
    uint32_t mss_;

    uint32_t sndUna_ = 0, sndNxt_ = 0, rcvNxt_ = 0;
    uint32_t rmtWnd_ = 128;
    int32_t srtt_ = 0, rttval_ = 0;
    uint32_t rxRto_;
    uint32_t current_ = 0, tsFlush_ = 0;
    bool updated_ = false;
    bool dead_ = false;
    bool askFlag_ = false, tellFlag_ = false;
    uint32_t probeWait_ = 0, tsProbe_ = 0;
    uint32_t timeoutXmits_ = 0;

    List sndQueue_, sndBuf_, rcvBuf_, rcvQueue_, pool_;
    std::vector<std::pair<uint32_t, uint32_t>> ackList_;  // (sn, ts)
    std::vector<uint8_t> out_;
    size_t outLen_ = 0;
};

}  // namespace Kcp
