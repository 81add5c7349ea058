// SendQueue: one array of waiting bytes; its written head is dropped once it is half of it.
#include "net/send_queue.h"

#include <sys/socket.h>

#include <cerrno>

#include "net/nd.h"
#include "net/settings.h"

namespace Net::Common {

namespace {
// Arrays kept once empty up to this size; larger ones are let go.
constexpr size_t kKeptArray = 256 * 1024;
}  // namespace

bool SendQueue::Admits(size_t waiting, size_t more) {
    const size_t limit = TransportSettings::MaxSendQueueBytes();
    if (waiting + more <= limit) return true;
    ND::LogError("Send queue of {0} bytes exceeds its bound of {1}, connection closed",
                 waiting + more, limit);
    return false;
}

long SendQueue::Send(int fd, const uint8_t* data, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::send(fd, data + done, n - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) {
            done += static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        error_ = w < 0 ? errno : EPIPE;
        return -1;
    }
    return static_cast<long>(done);
}

SendQueue::Result SendQueue::Write(int fd, const uint8_t* data, size_t n) {
    if (!Waiting()) {
        const long done = Send(fd, data, n);
        if (done < 0) return Result::Failed;
        data += done;
        n -= static_cast<size_t>(done);
        if (n == 0) return Result::Ok;
    }
    if (!Admits(WaitingBytes(), n)) return Result::Overflow;
    if (!Waiting()) Clear();
    bytes_.insert(bytes_.end(), data, data + n);
    return Result::Ok;
}

SendQueue::Result SendQueue::Flush(int fd) {
    if (!Waiting()) return Result::Ok;
    const long done = Send(fd, bytes_.data() + at_, bytes_.size() - at_);
    if (done < 0) return Result::Failed;
    at_ += static_cast<size_t>(done);
    if (!Waiting())
        Clear();
    else if (at_ > bytes_.size() / 2)
        Compact();  // sends keep arriving behind a slow peer: the written part does not stay
    return Result::Ok;
}

void SendQueue::Clear() {
    bytes_.clear();
    at_ = 0;
    if (bytes_.capacity() > kKeptArray) Bytes().swap(bytes_);
}

void SendQueue::Compact() {
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<long>(at_));
    at_ = 0;
}

}  // namespace Net::Common
