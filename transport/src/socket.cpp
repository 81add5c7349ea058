// Socket handle: shutdown on Close, descriptor released with the last holder.
#include "net/socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "net/errors.h"

namespace Net {

// Owns one socket descriptor and splits its end in two. Close marks the socket and shuts the
// connection down, but the descriptor number is released only by the destructor, once the last
// shared_ptr is gone. A holder still inside a call therefore cannot hit a number the kernel has
// reused.
std::shared_ptr<Socket> Socket::Create(int family, int type, int protocol) {
    int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) throw SocketException(std::strerror(errno), errno);
    return std::make_shared<Socket>(fd, family);
}

// Takes over fd, so the caller must not close it.
Socket::Socket(int fd, int family) : fd_(fd), family_(family) {}

Socket::~Socket() {
    if (fd_ >= 0) ::close(fd_);
}

// Asks the kernel without any traffic, so a silently vanished peer still counts as connected.
bool Socket::Connected() const {
    if (closed_) return false;
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    return ::getpeername(fd_, reinterpret_cast<sockaddr*>(&ss), &len) == 0;
}

void Socket::Shutdown() {
    ::shutdown(fd_, SHUT_RDWR);
}

void Socket::Close() {
    // Set before the shutdown, so a SendAll woken by it finds the flag.
    closed_ = true;
    Shutdown();
}

void Socket::SetNonBlocking(bool on) {
    int flags = ::fcntl(fd_, F_GETFL, 0);
    if (flags < 0) return;
    ::fcntl(fd_, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
}

void Socket::SetNoDelay(bool on) {
    int v = on ? 1 : 0;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v);
}

std::optional<IPEndPoint> Socket::LocalEndPoint() const {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return std::nullopt;
    return IPEndPoint::FromSockAddr(reinterpret_cast<sockaddr*>(&ss), len);
}

std::optional<IPEndPoint> Socket::RemoteEndPoint() const {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return std::nullopt;
    return IPEndPoint::FromSockAddr(reinterpret_cast<sockaddr*>(&ss), len);
}

// The timeout covers each wait, not the whole call. False may come after part of the data has gone
// out.
bool Socket::SendAll(const uint8_t* data, size_t size, int timeout_ms) {
    size_t done = 0;
    while (done < size) {
        if (closed_) return false;
        // MSG_DONTWAIT leaves the waiting to poll even on a blocking socket; MSG_NOSIGNAL turns
        // SIGPIPE into an error return.
        ssize_t n = ::send(fd_, data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd_, POLLOUT, 0};
            int r = ::poll(&p, 1, timeout_ms);
            if (r <= 0 && !(r < 0 && errno == EINTR)) return false;
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace Net
