// Test helpers: segment builders, an endpoint that records its datagrams, and a simulated
// lossy, duplicating, reordering link between two endpoints driven by a manual clock.
#pragma once

#include <kcp/endpoint.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kcptest {

using Bytes = std::vector<uint8_t>;

inline Kcp::Config TestConfig() {
    Kcp::Config c;
    c.conv = 10086;
    c.rcvWnd = 32;
    c.sndWnd = 32;
    c.interval = 10;
    c.resend = 2;
    return c;
}

struct Seg {
    Kcp::Header h;
    Bytes data;
};

// One segment's bytes; len follows the payload unless forced.
inline Bytes Encode(Kcp::Header h, std::string_view payload = {}, bool keepLen = false) {
    if (!keepLen) h.len = static_cast<uint32_t>(payload.size());
    Bytes out(Kcp::kHeaderSize + payload.size());
    Kcp::EncodeHeader(h, out.data());
    std::copy(payload.begin(), payload.end(), out.begin() + Kcp::kHeaderSize);
    return out;
}

inline Kcp::Header Make(uint8_t cmd, uint32_t sn = 0, uint32_t ts = 0, uint32_t una = 0,
                        uint16_t wnd = 32, uint8_t frg = 0) {
    Kcp::Header h;
    h.conv = 10086;
    h.cmd = cmd;
    h.frg = frg;
    h.wnd = wnd;
    h.ts = ts;
    h.sn = sn;
    h.una = una;
    return h;
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Splits a datagram into its segments (assumes well-formed bytes).
inline std::vector<Seg> Split(const Bytes& d) {
    std::vector<Seg> out;
    size_t at = 0;
    while (d.size() - at >= Kcp::kHeaderSize) {
        Seg s;
        s.h = Kcp::DecodeHeader(d.data() + at);
        at += Kcp::kHeaderSize;
        s.data.assign(d.begin() + static_cast<long>(at),
                      d.begin() + static_cast<long>(at + s.h.len));
        at += s.h.len;
        out.push_back(std::move(s));
    }
    return out;
}

inline Bytes Text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// An endpoint whose datagrams are recorded instead of sent.
struct Recorder {
    std::vector<Bytes> sent;
    Kcp::Endpoint ep;

    explicit Recorder(const Kcp::Config& c = TestConfig())
        : ep(c, [this](std::span<const uint8_t> d) { sent.emplace_back(d.begin(), d.end()); }) {}

    int Feed(const Bytes& d) { return ep.Input(d); }

    // All segments sent so far, and forget them.
    std::vector<Seg> Take() {
        std::vector<Seg> out;
        for (const Bytes& d : sent) {
            auto s = Split(d);
            out.insert(out.end(), s.begin(), s.end());
        }
        sent.clear();
        return out;
    }

    int SendText(std::string_view s) {
        return ep.Send(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
    }

    std::string RecvText() {
        const int n = ep.PeekSize();
        if (n < 0) return "<none>";
        std::string s(static_cast<size_t>(n), '\0');
        ep.Recv(std::span<uint8_t>(reinterpret_cast<uint8_t*>(s.data()), s.size()));
        return s;
    }
};

struct LinkProfile {
    double loss = 0;                      // chance a datagram is dropped
    double duplicate = 0;                 // chance a datagram is delivered twice
    uint32_t minDelay = 5, maxDelay = 5;  // one-way delay, drawn per datagram (spread reorders)
};

// Two endpoints joined by a simulated link; time moves only through Advance.
class Link {
public:
    Link(const Kcp::Config& ca, const Kcp::Config& cb, LinkProfile profile, uint32_t seed,
         uint32_t startClock = 0)
        : profile_(profile),
          rng_(seed),
          now_(startClock),
          a_(ca, [this](std::span<const uint8_t> d) { Ship(d, true); }),
          b_(cb, [this](std::span<const uint8_t> d) { Ship(d, false); }) {}

    Kcp::Endpoint& a() { return a_; }
    Kcp::Endpoint& b() { return b_; }
    uint32_t now() const { return now_; }
    size_t datagrams() const { return shipped_; }
    size_t largest() const { return largest_; }

    // Moves the clock forward ms milliseconds in 1 ms steps, delivering due datagrams.
    void Advance(uint32_t ms) {
        for (uint32_t i = 0; i < ms; ++i) {
            Deliver();
            a_.Update(now_);
            b_.Update(now_);
            ++now_;
        }
    }

    // Drops every datagram from now on when set.
    void Cut(bool cut) { cut_ = cut; }

private:
    struct InFlight {
        uint32_t due;
        uint64_t order;
        bool toB;
        Bytes bytes;
    };

    void Ship(std::span<const uint8_t> d, bool toB) {
        ++shipped_;
        largest_ = std::max(largest_, d.size());
        if (cut_) return;
        std::uniform_real_distribution<double> u(0, 1);
        if (u(rng_) < profile_.loss) return;
        const int copies = u(rng_) < profile_.duplicate ? 2 : 1;
        std::uniform_int_distribution<uint32_t> delay(profile_.minDelay, profile_.maxDelay);
        for (int i = 0; i < copies; ++i) {
            queue_.push_back({now_ + delay(rng_), seq_++, toB, Bytes(d.begin(), d.end())});
        }
    }

    void Deliver() {
        // Due datagrams in order of arrival time, then of sending.
        std::vector<InFlight> due;
        auto it = std::partition(queue_.begin(), queue_.end(),
                                 [&](const InFlight& f) { return Kcp::Diff(f.due, now_) > 0; });
        due.assign(std::make_move_iterator(it), std::make_move_iterator(queue_.end()));
        queue_.erase(it, queue_.end());
        std::sort(due.begin(), due.end(), [](const InFlight& x, const InFlight& y) {
            return Kcp::Diff(x.due, y.due) != 0 ? Kcp::Diff(x.due, y.due) < 0 : x.order < y.order;
        });
        for (const InFlight& f : due) (f.toB ? b_ : a_).Input(f.bytes);
    }

    LinkProfile profile_;
    std::mt19937 rng_;
    uint32_t now_;
    uint64_t seq_ = 0;
    size_t shipped_ = 0, largest_ = 0;
    bool cut_ = false;
    std::vector<InFlight> queue_;
    Kcp::Endpoint a_, b_;
};

}  // namespace kcptest
