// 500 established UDP sessions echo a 64-byte frame every 50 ms; their round-trip times are
// taken over a quiet window, then while 2,000 new clients connect at once (each key exchange is
// RSA work for the server). The burst's clients are scripted peers, one socket each, whose offers
// are made beforehand and sent from one thread, so the figure is the server's and not the cost of
// 2,000 client threads in this process.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <engine/log.h>

#include "net/key_exchange.h"
#include "net/udp_client.h"
#include "net/udp_server.h"
#include "udp_testkit.h"

using namespace udptest;
using Clock = std::chrono::steady_clock;
using Net::Udp::Client::UDPClient;
using Net::Udp::Server::UDPServer;
using Net::Udp::Server::UDPServerHandler;

namespace {

constexpr int kEstablished = 500;
constexpr int kBurst = 2000;
constexpr auto kGap = std::chrono::milliseconds(50);
constexpr auto kQuiet = std::chrono::seconds(3);
constexpr auto kBurstWait = std::chrono::seconds(120);

// Round-trip times of the established sessions, kept while recording.
struct Rtts {
    std::mutex mutex;  // guards samples
    std::vector<double> samples;
    std::atomic<bool> recording{false};
    std::atomic<long> lost{0};

    void Add(double ms) {
        if (!recording) return;
        std::lock_guard l(mutex);
        samples.push_back(ms);
    }
    std::vector<double> Take() {
        std::lock_guard l(mutex);
        return std::exchange(samples, {});
    }
};

// Sends nothing itself; each echoed frame carries the moment it was sent.
class TimedHandler : public RecordingHandler {
public:
    explicit TimedHandler(Rtts& rtts) : rtts_(rtts) {}
    void Handle(const Bytes& message) override {
        if (message.size() != 64) {
            ++rtts_.lost;
            return;
        }
        int64_t sent = 0;
        std::memcpy(&sent, message.data(), sizeof sent);
        const double ms =
            std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count() -
            static_cast<double>(sent) / 1e6;
        rtts_.Add(ms);
    }

private:
    Rtts& rtts_;
};

double P99(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(0.99 * static_cast<double>(v.size())))];
}

}  // namespace

int main() {
    engine::Log::SetConsole(false);
    auto registry = std::make_shared<UDPServerHandler>();
    auto log = std::make_shared<HandlerLog>();
    registry->H(EchoFactory(log));
    auto server = UDPServer::Create(registry, Net::IPAddress::Loopback(), 0, ServerKeys().priv);
    server->Start();
    const int port = server->EndPoint()->Port;

    Rtts rtts;
    std::vector<std::shared_ptr<TimedHandler>> handlers;
    std::vector<std::shared_ptr<UDPClient>> established;
    for (int i = 0; i < kEstablished; ++i) {
        handlers.push_back(std::make_shared<TimedHandler>(rtts));
        established.push_back(UDPClient::Create(handlers.back()));
        established.back()->Connect("127.0.0.1", port, ServerKeys().pub);
    }
    for (auto& h : handlers) {
        if (!h->WaitConnected(60000)) {
            std::printf("established clients did not all connect\n");
            return 1;
        }
    }

    std::atomic<bool> stop{false};
    std::thread pinger([&] {
        Bytes frame(64, 0x5A);
        auto next = Clock::now();
        while (!stop) {
            for (auto& c : established) {
                const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        Clock::now().time_since_epoch())
                                        .count();
                std::memcpy(frame.data(), &now, sizeof now);
                if (auto conn = c->Connection()) conn->Send(frame);
            }
            next += kGap;
            std::this_thread::sleep_until(next);
        }
    });

    std::this_thread::sleep_for(std::chrono::seconds(1));  // warm
    rtts.recording = true;
    std::this_thread::sleep_for(kQuiet);
    const double quiet = P99(rtts.Take());

    // Each burst peer's first datagram: its key offer as one KCP push.
    std::vector<std::unique_ptr<RawUdp>> peers;
    std::vector<Bytes> offers;
    for (int i = 0; i < kBurst; ++i) {
        peers.push_back(std::make_unique<RawUdp>());
        const Bytes offer = Net::Udp::Common::AesKeyIV::EncryptOffer(
            ServerKeys().pub, Net::Udp::Common::AesKeyIV::GenKeyIV());
        offers.push_back(Segment(Kcp::kCmdPush, 0, 0, offer, 0, 0, 128));
    }
    const auto burstStart = Clock::now();
    for (int i = 0; i < kBurst; ++i)
        peers[static_cast<size_t>(i)]->SendTo(port, offers[static_cast<size_t>(i)]);
    // Done when the server has finished every exchange. A peer repeats its offer every 300 ms
    // until then, as a client's KCP would (the server takes a bounded number at a time).
    std::vector<bool> done(kBurst, false);
    int connected = 0;
    auto lastRound = Clock::now();
    while (connected < kBurst && Clock::now() - burstStart < kBurstWait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const bool resend = Clock::now() - lastRound >= std::chrono::milliseconds(300);
        for (int i = 0; i < kBurst; ++i) {
            const size_t at = static_cast<size_t>(i);
            if (done[at]) continue;
            auto session = registry->Session("127.0.0.1:" + std::to_string(peers[at]->Port()));
            if (session &&
                session->State() == Net::Udp::Common::UDPConnection::ConnState::Message) {
                done[at] = true;
                ++connected;
            } else if (resend) {
                peers[at]->SendTo(port, offers[at]);
            }
        }
        if (resend) lastRound = Clock::now();
    }
    const double burstSeconds = std::chrono::duration<double>(Clock::now() - burstStart).count();
    const double during = P99(rtts.Take());
    rtts.recording = false;
    stop = true;
    pinger.join();

    for (auto& c : established) c->Close();
    server->Stop();

    std::printf("udp connect burst: %d established sessions, %d clients connecting at once\n",
                kEstablished, kBurst);
    std::printf("burst: %d of %d connected in %.2f s; %ld frames came back wrong\n", connected,
                kBurst, burstSeconds, rtts.lost.load());
    std::printf("RESULT burst_connected %d\n", connected);
    std::printf("RESULT burst_seconds %.2f\n", burstSeconds);
    std::printf("RESULT established_p99_ms_quiet %.2f\n", quiet);
    std::printf("goal: established p99 during the burst at most 50 ms: %s\n",
                during >= 0 && during <= 50 ? "met" : "missed");
    std::printf("RESULT established_p99_ms_during_burst %.2f\n", during);
    return connected == kBurst ? 0 : 1;
}
