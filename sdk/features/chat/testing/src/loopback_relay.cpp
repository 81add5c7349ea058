// LoopbackRelay: one thread polling the listener and every connection pair.
#include "hesk/chat/testing/loopback_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace Hesk::Chat::testing {
namespace {

// Relays bytes between clients and a target port, with one thread doing all socket work after
// construction. The constructor listens on a port chosen by the system and starts Run; SetMode and
// the destructor just set an atomic and write to the eventfd, and Run acts on it in its next
// round. Bytes read from one side wait in the pair's buffer until Flush may pass them on, which is
// how a blackhole holds data back. After a drop the listener is opened again on the same port.
int Listen(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int PortOf(int fd) {
    // Needed because binding to port 0 lets the kernel choose; this reads the choice back.
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

int ConnectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct Pair {
    int client;
    int server;
    std::string to_server;  // held back while blackholed
    std::string to_client;
};

// Sends what the socket takes now. If 4 of 10 bytes go out and the next send would block, the
// other 6 stay in pending and the result is still true; false means the connection is broken.
// MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the process.
bool Flush(int fd, std::string& pending) {
    while (!pending.empty()) {
        const auto n = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        pending.erase(0, static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

LoopbackRelay::LoopbackRelay(int target_port) : target_port_(target_port) {
    listener_ = Listen(0);
    if (listener_ < 0) throw std::runtime_error("relay cannot listen");
    port_ = PortOf(listener_);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { Run(); });
}

LoopbackRelay::~LoopbackRelay() {
    stop_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] auto r = ::write(wake_, &one, sizeof one);
    // Joined before the descriptors are closed, as Run still polls them.
    thread_.join();
    if (listener_ >= 0) ::close(listener_);
    ::close(wake_);
}

// Returns before the relay has switched: connections are closed or the port reopened when Run
// comes round.
void LoopbackRelay::SetMode(Mode mode) {
    mode_ = mode;
    const uint64_t one = 1;
    [[maybe_unused]] auto r = ::write(wake_, &one, sizeof one);
}

void LoopbackRelay::Run() {
    std::vector<Pair> pairs;
    char buffer[16384];
    while (!stop_) {
        const Mode mode = mode_.load();
        if (mode == Mode::Drop) {
            for (auto& p : pairs) {
                ::close(p.client);
                ::close(p.server);
            }
            pairs.clear();
            if (listener_ >= 0) {
                ::close(listener_);
                listener_ = -1;
            }
        } else if (listener_ < 0) {
            // Uses the port from construction, so clients can reconnect to the same address. If it
            // fails, listener_ stays -1 and the next round tries again.
            listener_ = Listen(port_);
        }
        std::vector<pollfd> fds;
        fds.push_back({wake_, POLLIN, 0});
        // The entry stays even without a listener, because poll skips negative descriptors and the
        // pairs must start at index 2.
        fds.push_back({listener_, static_cast<short>(listener_ >= 0 ? POLLIN : 0), 0});
        for (auto& p : pairs) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.server, POLLIN, 0});
        }
        ::poll(fds.data(), fds.size(), 20);
        if (fds[0].revents & POLLIN) {
            uint64_t n;
            [[maybe_unused]] auto r = ::read(wake_, &n, sizeof n);
        }
        // A pair accepted below has no entry in fds yet. Pair i sits at 2 + 2i and 3 + 2i, so pair
        // 1 uses 4 and 5; newer pairs are treated as having no events.
        const std::size_t polled = pairs.size();
        if (listener_ >= 0 && (fds[1].revents & POLLIN)) {
            const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                const int s = ConnectTo(target_port_);
                if (s < 0) {
                    ::close(c);
                } else {
                    ++accepted_;
                    pairs.push_back({c, s, {}, {}});
                }
            }
        }
        std::vector<Pair> alive;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            auto& p = pairs[i];
            bool ok = true;
            const short from_client = i < polled ? fds[2 + 2 * i].revents : 0;
            const short from_server = i < polled ? fds[3 + 2 * i].revents : 0;
            // Hangup and error count too, so that recv reports the end and the pair gets closed.
            if (from_client & (POLLIN | POLLHUP | POLLERR)) {
                const auto n = ::recv(p.client, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n <= 0)
                    ok = false;
                else
                    p.to_server.append(buffer, static_cast<std::size_t>(n));
            }
            if (ok && (from_server & (POLLIN | POLLHUP | POLLERR))) {
                const auto n = ::recv(p.server, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n <= 0)
                    ok = false;
                else
                    p.to_client.append(buffer, static_cast<std::size_t>(n));
            }
            // Reads the mode afresh, so a switch made during the poll already applies to the bytes
            // just received. It runs without new input as well, which sends held bytes after a
            // return to Pass and retries a full socket about every 20 ms.
            if (ok && mode_.load() == Mode::Pass) {
                ok = Flush(p.server, p.to_server) && Flush(p.client, p.to_client);
            }
            if (ok) {
                alive.push_back(p);
            } else {
                ::close(p.client);
                ::close(p.server);
            }
        }
        pairs.swap(alive);
    }
    for (auto& p : pairs) {
        ::close(p.client);
        ::close(p.server);
    }
}

}  // namespace Hesk::Chat::testing
