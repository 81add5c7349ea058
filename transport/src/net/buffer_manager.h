// BufferManager: the process-wide pool of 4096-byte receive buffers.
#pragma once

#include <cstddef>

#include "net/errors.h"
#include "net/receive_state.h"

namespace Net::Common {

class BufferManager {
public:
    static constexpr int BufferSize = 4096;
    static Bytes Pop();
    // Keeps only arrays of exactly BufferSize bytes.
    static void Push(Bytes&& buffer);
    static void Alloc(ReceiveState& e);
    static void Free(ReceiveState& e);
    static size_t PooledCount();
};

}  // namespace Net::Common
