// SendQueue: the bytes a non-blocking stream socket has not taken yet, written at once when
// nothing waits before them and bounded by TransportSettings::MaxSendQueueBytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/errors.h"

namespace Net::Common {

// Not locked: the owner holds its send lock around every call.
class SendQueue {
public:
    enum class Result { Ok, Failed, Overflow };

    // Whether more bytes may join waiting ones under the bound; logs the refusal.
    static bool Admits(size_t waiting, size_t more);

    // Writes what the socket takes of data when nothing waits, and queues the rest; behind
    // waiting bytes data is queued whole. Failed on a send error (errno in Error()); Overflow,
    // logged and with nothing queued, when the waiting bytes would pass the bound.
    Result Write(int fd, const uint8_t* data, size_t n);
    // Writes what waits, as far as the socket takes it.
    Result Flush(int fd);
    bool Waiting() const { return at_ < bytes_.size(); }
    size_t WaitingBytes() const { return bytes_.size() - at_; }
    void Clear();
    int Error() const { return error_; }

private:
    // Bytes written of n (all of them, or as many as fit), or -1 on a send error.
    long Send(int fd, const uint8_t* data, size_t n);
    void Compact();

    Bytes bytes_;  // waiting from at_ on; queued frames leave in one send
    size_t at_ = 0;
    int error_ = 0;
};

}  // namespace Net::Common
