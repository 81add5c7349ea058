// Relay loop: one thread polls both sockets and sends each datagram when its delay has passed.
#include "relay.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <queue>
#include <random>
#include <stdexcept>
#include <vector>

namespace udptest {

namespace {

using Clock = std::chrono::steady_clock;

// Carries datagrams both ways between test clients and one server while applying the loss,
// duplication and delay of a profile. What arrives on the front socket leaves for the server
// through the back socket, and what arrives on the back socket goes to the client heard from last.
// The constructor binds both sockets and fixes the server as peer before it starts the thread.
// From then on Run alone touches the queue, the random numbers and the client address, so only the
// counters and the stop flag are atomic.
Net::SocketPtr BindLoopback(uint16_t* port) {
    auto s = Net::Socket::Create(AF_INET, SOCK_DGRAM);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s->Handle(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error("relay bind failed");
    // The bind asked for port 0, so the kernel chose a free one; getsockname reads it back.
    socklen_t len = sizeof a;
    ::getsockname(s->Handle(), reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    int big = 4 * 1024 * 1024;
    ::setsockopt(s->Handle(), SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    return s;
}

struct Pending {
    Clock::time_point due;
    uint64_t order;
    bool toServer;
    std::vector<uint8_t> bytes;
    // Used with std::greater, this puts the earliest due time on top of the queue. Equal due times
    // leave in order of arrival, which a heap alone would not keep.
    bool operator>(const Pending& o) const { return due != o.due ? due > o.due : order > o.order; }
};

}  // namespace

Relay::Relay(uint16_t serverPort, RelayProfile profile, uint32_t seed)
    : profile_(profile), seed_(seed) {
    front_ = BindLoopback(&port_);
    back_ = BindLoopback(&upstreamPort_);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server.sin_port = htons(serverPort);
    // Connecting a UDP socket sends nothing: it lets Run use send without an address and makes the
    // kernel discard datagrams from other senders.
    if (::connect(back_->Handle(), reinterpret_cast<sockaddr*>(&server), sizeof server) != 0)
        throw std::runtime_error("relay connect failed");
    thread_ = std::thread([this] { Run(); });
}

Relay::~Relay() {
    // Run sees the flag after at most one poll of 5 ms. The join must finish before the sockets
    // and counters are destroyed; datagrams still queued are discarded.
    stop_ = true;
    thread_.join();
}

void Relay::Run() {
    std::mt19937 rng(seed_);
    std::uniform_real_distribution<double> chance(0, 1);
    std::uniform_int_distribution<int> delay(profile_.minDelayMs, profile_.maxDelayMs);
    std::priority_queue<Pending, std::vector<Pending>, std::greater<>> queue;
    uint64_t order = 0;
    sockaddr_storage client{};
    socklen_t clientLen = 0;
    std::vector<uint8_t> buf(65536);

    while (!stop_) {
        int wait = 5;
        const auto now = Clock::now();
        while (!queue.empty() && queue.top().due <= now) {
            const Pending& p = queue.top();
            if (p.toServer) {
                (void)::send(back_->Handle(), p.bytes.data(), p.bytes.size(), MSG_DONTWAIT);
            } else if (clientLen > 0) {
                (void)::sendto(front_->Handle(), p.bytes.data(), p.bytes.size(), MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&client), clientLen);
            }
            queue.pop();
        }
        if (!queue.empty()) {
            // Rounded up, so 0.4 ms left becomes a wait of 1 ms; rounding down would give 0 and
            // spin until the datagram is due.
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(queue.top().due - now);
            wait = std::max(0, std::min<int>(wait, static_cast<int>(ms.count())));
        }
        pollfd fds[2] = {{front_->Handle(), POLLIN, 0}, {back_->Handle(), POLLIN, 0}};
        if (::poll(fds, 2, wait) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            for (;;) {
                sockaddr_storage from{};
                socklen_t fromLen = sizeof from;
                const ssize_t n = ::recvfrom(fds[i].fd, buf.data(), buf.size(), MSG_DONTWAIT,
                                             reinterpret_cast<sockaddr*>(&from), &fromLen);
                if (n < 0) break;
                const bool toServer = i == 0;
                if (toServer) {
                    // The address is read when a reply is sent, not when it is queued, so replies
                    // still waiting go to the newest client too.
                    client = from;
                    clientLen = fromLen;
                }
                ++received_;
                // The draw lies in [0, 1), so a loss of 0 drops nothing and a loss of 1 drops
                // everything.
                if (chance(rng) < profile_.loss) {
                    ++dropped_;
                    continue;
                }
                const int copies = chance(rng) < profile_.duplicate ? 2 : 1;
                for (int c = 0; c < copies; ++c) {
                    // Each copy draws its own delay, and this is what reorders: if one datagram
                    // draws 18 ms and the next, 2 ms later, draws 3 ms, the second leaves first.
                    // The bytes are copied because buf is reused by the next receive.
                    queue.push({Clock::now() + std::chrono::milliseconds(delay(rng)), order++,
                                toServer, std::vector<uint8_t>(buf.begin(), buf.begin() + n)});
                }
            }
        }
    }
}

}  // namespace udptest
