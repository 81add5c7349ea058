// The receive-buffer pool, shared by every receive thread.
#include "net/buffer_manager.h"

#include <mutex>
#include <vector>

namespace Net::Common {

namespace {
// Recycles receive buffers through a mutex-guarded stack, so that a new connection can reuse
// memory. Alloc lends a buffer to a ReceiveState and Free takes it back.
struct Pool {
    std::mutex s_BufferLock;  // guards s_Buffers
    std::vector<Bytes> s_Buffers;
};
Pool& ThePool() {
    static Pool* pool = new Pool();  // used by receive threads until process exit
    return *pool;
}
}  // namespace

Bytes BufferManager::Pop() {
    Pool& p = ThePool();
    {
        std::lock_guard lock(p.s_BufferLock);
        if (!p.s_Buffers.empty()) {
            Bytes b = std::move(p.s_Buffers.back());
            p.s_Buffers.pop_back();
            return b;
        }
    }
    // Allocated after the lock is released, so other threads do not wait for it.
    return Bytes(BufferSize);
}

void BufferManager::Push(Bytes&& buffer) {
    // Buffers of another size are dropped, which keeps every pooled one exactly BufferSize long.
    if (buffer.size() != static_cast<size_t>(BufferSize)) return;
    Pool& p = ThePool();
    std::lock_guard lock(p.s_BufferLock);
    p.s_Buffers.push_back(std::move(buffer));
}

void BufferManager::Alloc(ReceiveState& e) {
    e.Buffer = Pop();
    e.SetBuffer(0, BufferSize);
}

void BufferManager::Free(ReceiveState& e) {
    Push(std::move(e.Buffer));
    // Push leaves a buffer it refuses untouched, so this assignment is what releases it.
    e.Buffer = Bytes();
    e.SetBuffer(0, 0);
}

size_t BufferManager::PooledCount() {
    Pool& p = ThePool();
    std::lock_guard lock(p.s_BufferLock);
    return p.s_Buffers.size();
}

}  // namespace Net::Common
