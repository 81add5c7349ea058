// PollWake over a non-blocking eventfd: Signal adds one, Drain reads the count back to zero.
#include "net/poll_wake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "net/nd.h"

namespace Net::Tcp::Common {

PollWake::PollWake() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (fd_ < 0) ND::LogError("No wake descriptor for a receive thread: {0}", std::strerror(errno));
}

PollWake::~PollWake() {
    if (fd_ >= 0) ::close(fd_);
}

void PollWake::Signal() {
    if (fd_ < 0) return;
    uint64_t one = 1;
    while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void PollWake::Drain() {
    if (fd_ < 0) return;
    uint64_t count;
    while (::read(fd_, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

}  // namespace Net::Tcp::Common
