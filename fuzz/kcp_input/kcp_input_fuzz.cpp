// Feeds arbitrary bytes to a KCP endpoint as datagrams, then lets it flush and deliver, checking
// that delivered messages and sent datagrams stay within their bounds.
#include <kcp/endpoint.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Kcp::Config cfg;
    cfg.conv = 10086;
    cfg.interval = 30;
    cfg.resend = 2;
    cfg.sndWnd = 32;
    cfg.rcvWnd = 32;
    cfg.deadLink = 10;
    size_t delivered = 0;
    Kcp::Endpoint ep(cfg, [&](std::span<const uint8_t> d) {
        if (d.empty() || d.size() > cfg.mtu) std::abort();
    });
    const uint8_t reply[3] = {1, 2, 3};
    ep.Send(reply);
    ep.Update(1000);

    // The whole input as one datagram, then its halves, so segments also start mid-buffer.
    const std::span<const uint8_t> all(data, size);
    const std::span<const uint8_t> parts[] = {all, all.first(size / 2), all.subspan(size / 2)};
    uint32_t now = 1000;
    std::vector<uint8_t> out(64 * 1024);
    for (const auto& part : parts) {
        ep.Input(part);
        now += 30;
        ep.Update(now);
        for (int n; (n = ep.Recv(out)) >= 0;) {
            delivered += static_cast<size_t>(n);
        }
        (void)ep.Check(now);
    }
    if (delivered > 2 * size) std::abort();
    return 0;
}
