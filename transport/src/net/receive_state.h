// Receive state: a buffer with the window the next receive fills, its last error and its owner.
#pragma once

#include <optional>

#include "net/errors.h"
#include "net/ip_endpoint.h"

namespace Net::Common {

struct ReceiveState {
    Bytes Buffer;                              // a pooled 4096-byte array, or a grown one
    int Offset = 0;                            // window start
    int Count = 0;                             // window size
    int BytesTransferred = 0;                  // bytes of the last completed receive
    int LastError = 0;                         // errno of the last read; 0 is success
    const void* UserToken = nullptr;           // identity of the consumer (an IIOCP, a server)
    std::optional<IPEndPoint> RemoteEndPoint;  // sender of a datagram

    void SetBuffer(int offset, int count) {
        Offset = offset;
        Count = count;
    }
};

}  // namespace Net::Common
