// Moves the same bytes once through two KCP endpoints joined by a perfect link and once with
// plain memcpy, and prints both rates and their ratio.
#include <kcp/endpoint.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace {

constexpr size_t kMessageSize = 1024;
constexpr size_t kMessages = 200000;

// Both endpoints use this one configuration, because KCP rejects packets whose conversation number
// differs from its own.
Kcp::Config BenchConfig() {
    Kcp::Config c;
    c.conv = 10086;
    c.interval = 30;
    c.resend = 2;
    c.sndWnd = 32;
    c.rcvWnd = 32;
    c.deadLink = 10;
    return c;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Returns seconds taken and checks every byte arrived.
double RunKcp() {
    // Both pointers are declared before either endpoint exists, and the callbacks capture them by
    // reference. The first callback thus finds b once it is set, provided nothing is sent before
    // then. Output goes straight into the other side's Input, with no queue or delay between.
    std::unique_ptr<Kcp::Endpoint> a, b;
    a = std::make_unique<Kcp::Endpoint>(BenchConfig(),
                                        [&](std::span<const uint8_t> d) { b->Input(d); });
    b = std::make_unique<Kcp::Endpoint>(BenchConfig(),
                                        [&](std::span<const uint8_t> d) { a->Input(d); });
    std::vector<uint8_t> msg(kMessageSize, 0x5a), in(kMessageSize);
    size_t sent = 0, received = 0, bytes = 0;
    uint32_t now = 0;
    const auto start = std::chrono::steady_clock::now();
    while (received < kMessages) {
        // Caps the backlog at twice the send window; otherwise all 200,000 messages would be
        // queued at once.
        while (sent < kMessages && a->WaitSnd() < 64) {
            a->Send(msg);
            ++sent;
        }
        a->Update(now);
        b->Update(now);
        // A negative result means no complete message is waiting. Draining everything each turn
        // keeps the receive window open.
        for (int n; (n = b->Recv(in)) >= 0;) {
            ++received;
            bytes += static_cast<size_t>(n);
        }
        b->Flush();  // acks leave at once, as the transport does after input
        // Time is simulated, one update interval per turn, so the loop never sleeps and measures
        // processing alone.
        now += 30;
    }
    const double s = Seconds(std::chrono::steady_clock::now() - start);
    if (bytes != kMessages * kMessageSize) std::printf("lost bytes: %zu\n", bytes);
    return s;
}

double RunMemcpy() {
    std::vector<uint8_t> msg(kMessageSize, 0x5a), in(kMessageSize);
    volatile uint8_t sink = 0;
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < kMessages; ++i) {
        // Changing the source each time and reading the copy into a volatile keeps the compiler
        // from dropping the memcpy.
        msg[0] = static_cast<uint8_t>(i);
        std::memcpy(in.data(), msg.data(), msg.size());
        sink = sink + in[0];
    }
    return Seconds(std::chrono::steady_clock::now() - start);
}

}  // namespace

int main() {
    const double mb = static_cast<double>(kMessages * kMessageSize) / (1024.0 * 1024.0);
    const double kcp = RunKcp();
    const double raw = RunMemcpy();
    std::printf("RESULT kcp_mb_per_s %.1f\n", mb / kcp);
    std::printf("RESULT kcp_messages_per_s %.0f\n", kMessages / kcp);
    std::printf("RESULT memcpy_mb_per_s %.1f\n", mb / raw);
    // These are times for equal bytes, so the ratio of rates is the inverse: memcpy time over KCP
    // time.
    std::printf("RESULT kcp_to_memcpy_ratio %.4f\n", raw / kcp);
    return 0;
}
