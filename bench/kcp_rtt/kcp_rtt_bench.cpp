// One client and one server session through a relay with 30-62 ms one-way delay and 10% loss
// per round trip (5% each way, the main figures; also 10% each way):
// an 8-byte message every 20 ms, 1,000 times, echoed back; then 1,000 idle sessions ticked by
// one server, with the process's CPU use over a quiet window.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <engine/log.h>

#include "net/key_exchange.h"
#include "net/udp_client.h"
#include "net/udp_server.h"
#include "relay.h"
#include "udp_testkit.h"

using namespace udptest;
using Clock = std::chrono::steady_clock;
using Net::Udp::Client::UDPClient;
using Net::Udp::Server::UDPServer;
using Net::Udp::Server::UDPServerHandler;

namespace {

constexpr int kMessages = 1000;
constexpr auto kGap = std::chrono::milliseconds(20);
constexpr int kIdleSessions = 1000;

// The registry is handed back through the parameter so that the caller can ask it for the session
// count. Port 0 lets the system pick a free port, which callers read from EndPoint().
std::shared_ptr<UDPServer> StartEcho(std::shared_ptr<UDPServerHandler>& registry) {
    registry = std::make_shared<UDPServerHandler>();
    registry->H(EchoFactory(std::make_shared<HandlerLog>()));
    auto server = UDPServer::Create(registry, Net::IPAddress::Loopback(), 0, ServerKeys().priv);
    server->Start();
    return server;
}

// User plus system time of the whole process, so work on every thread counts, the server's as well
// as the caller's.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Loss applies to each datagram in each direction.
void RoundTrips(double loss, const char* suffix) {
    std::shared_ptr<UDPServerHandler> registry;
    auto server = StartEcho(registry);
    // The client connects to the relay's port instead of the server's, so its datagrams pass
    // through the loss and delay.
    Relay relay(server->EndPoint()->Port, {loss, 0, 30, 62}, 20260);

    std::vector<Clock::time_point> sent(kMessages), back(kMessages);
    std::vector<bool> got(kMessages, false);
    std::mutex mutex;
    std::atomic<int> received{0};
    auto handler = std::make_shared<RecordingHandler>();
    // The first four bytes carry the message number. Other sizes and numbers out of range are
    // ignored, and a repeated echo doesn't overwrite the first arrival time or count twice. The
    // mutex guards the times shared with the sending loop.
    handler->OnMessage = [&](RecordingHandler&, const Bytes& m) {
        if (m.size() != 8) return;
        const uint32_t i = Kcp::Get32(m.data());
        std::lock_guard lock(mutex);
        if (i < kMessages && !got[i]) {
            got[i] = true;
            back[i] = Clock::now();
            ++received;
        }
    };
    auto client = UDPClient::Create(handler);
    client->Connect("127.0.0.1", relay.Port(), ServerKeys().pub);
    if (!handler->WaitConnected(20000)) {
        std::printf("key exchange did not finish\n");
        return;
    }

    const auto start = Clock::now();
    for (int i = 0; i < kMessages; ++i) {
        // Each send time is computed from the start, so one late wake-up doesn't push back those
        // that follow. Message 50 is due at 1 second whatever happened before.
        std::this_thread::sleep_until(start + i * kGap);
        Bytes m(8, 0);
        Kcp::Put32(m.data(), static_cast<uint32_t>(i));
        {
            // The time is stored before Send, so an echo can't come back ahead of it. The lock
            // ends before Send, so the handler isn't held up by the call.
            std::lock_guard lock(mutex);
            sent[i] = Clock::now();
        }
        client->Connection()->Send(m);
    }
    // Gives late retransmissions time to arrive, but not without limit. Messages still missing
    // then are left out of the averages and show up in the "messages back" line.
    WaitUntil([&] { return received.load() == kMessages; }, 10000);
    client->Close();
    server->Stop();

    double sum = 0, max = 0;
    int n = 0;
    std::lock_guard lock(mutex);
    for (int i = 0; i < kMessages; ++i) {
        if (!got[i]) continue;
        const double ms = std::chrono::duration<double, std::milli>(back[i] - sent[i]).count();
        sum += ms;
        max = std::max(max, ms);
        ++n;
    }
    std::printf(
        "%.0f%% loss each way: %d of %d messages back, relay dropped %zu of %zu datagrams\n",
        loss * 100, n, kMessages, relay.Dropped(), relay.Received());
    std::vector<double> all;
    for (int i = 0; i < kMessages; ++i) {
        if (got[i])
            all.push_back(std::chrono::duration<double, std::milli>(back[i] - sent[i]).count());
    }
    std::sort(all.begin(), all.end());
    // Guards the indexing against an empty list. With 1000 echoes the three figures are the sorted
    // entries 500, 900 and 990; for smaller counts the integer division still stays below the
    // size.
    if (!all.empty()) {
        std::printf("median %.1f ms, 90th %.1f ms, 99th %.1f ms\n", all[all.size() / 2],
                    all[all.size() * 9 / 10], all[all.size() * 99 / 100]);
    }
    std::printf("average %.1f ms, maximum %.1f ms\n", n ? sum / n : 0.0, max);
    std::printf("RESULT kcp_avg_rtt_ms%s %.1f\n", suffix, n ? sum / n : 0.0);
    std::printf("RESULT kcp_max_rtt_ms%s %.1f\n", suffix, max);
}

void IdleSessions() {
    std::shared_ptr<UDPServerHandler> registry;
    auto server = StartEcho(registry);
    const uint16_t port = server->EndPoint()->Port;
    // Each session finishes its key exchange from its own port, then stays idle.
    std::vector<std::unique_ptr<RawUdp>> socks;  // kept open so no port serves two sessions
    for (int i = 0; i < kIdleSessions; ++i) {
        socks.push_back(std::make_unique<RawUdp>());
        RawUdp& sock = *socks.back();
        ScriptedKcp kcp(sock, port);
        const Bytes mine = Net::Udp::Common::AesKeyIV::GenKeyIV();
        kcp.SendMessage(Net::Udp::Common::AesKeyIV::EncryptOffer(ServerKeys().pub, mine));
        if (!kcp.NextMessage(3000)) {
            std::printf("session %d: no key answer\n", i);
            return;
        }
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));  // let the last acks settle
    // Both clocks are read around the quiet window only, so the key exchanges above don't count.
    // The elapsed time is measured because a sleep may last longer than asked. 100% means one core
    // fully used: 0.05 s of CPU in 5 s gives 1%.
    const auto wall0 = Clock::now();
    const double cpu0 = CpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double cpu = CpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    // The count is taken after the window, so sessions dropped in the meantime would show here.
    std::printf("idle: %zu sessions, %.3f s CPU in %.2f s\n", registry->SessionCount(), cpu, wall);
    std::printf("RESULT cpu_percent_1000_sessions %.2f\n", 100.0 * cpu / wall);
    server->Stop();
}

}  // namespace

// No argument runs both parts; "rtt" or "idle" runs one.
int main(int argc, char** argv) {
    // Console logging is turned off first so that its output doesn't add to the delays and CPU
    // time measured.
    engine::Log::SetConsole(false);
    const std::string only = argc > 1 ? argv[1] : "";
    // Each part is skipped only when the other one is named, so an unknown argument runs both.
    if (only != "idle") {
        RoundTrips(0.10, "_10pct_each_way");
        // With 5% lost each way, 1 - 0.95 * 0.95 = 9.75% of round trips are hit; the 10% run above
        // gives 19%.
        RoundTrips(0.05, "");  // about one round trip in ten loses a datagram
    }
    if (only != "rtt") IdleSessions();
    return 0;
}
