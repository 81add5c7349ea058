// Growth rules of the buffer received frames are cut from.
#include "net/frame_cutter.h"

#include <algorithm>
#include <cstring>

#include "net/buffer_manager.h"

namespace Net::Common {

// Decides which buffer holds the bytes left after frames were cut, and moves them to its front.
// Settle grows a full buffer, swaps an oversized one for a pooled one, or shifts the rest in
// place, and returns the count of bytes kept.
int FrameCutter::NextCapacity(int capacity, int needed) {
    // Doubling is capped at the need: 1000 grows to 2000 for 5000, but to 1500 for 1500.
    const int64_t doubled = std::max<int64_t>(int64_t{capacity} * 2, 1);
    return static_cast<int>(std::min<int64_t>(doubled, needed));
}

int FrameCutter::Settle(Bytes& buffer, int filled, int consumed, int needed) {
    constexpr int head = Helper::NetHelper::PackHeadSize;
    const int capacity = static_cast<int>(buffer.size());
    const int rest = filled - consumed;
    if (needed > 0 && rest == capacity) {
        Bytes grown(static_cast<size_t>(NextCapacity(capacity, needed)));
        std::memcpy(grown.data(), buffer.data(), static_cast<size_t>(rest));
        BufferManager::Push(std::move(buffer));
        buffer = std::move(grown);
        return rest;
    }
    // The length field is read only once a whole head is there.
    const bool restFitsPool =
        rest < BufferManager::BufferSize &&
        (rest < head ||
         Helper::NetHelper::ToInt32(buffer.data() + consumed) <= BufferManager::BufferSize - head);
    if (capacity > BufferManager::BufferSize && restFitsPool) {
        Bytes pooled = BufferManager::Pop();
        if (rest > 0)
            std::memcpy(pooled.data(), buffer.data() + consumed, static_cast<size_t>(rest));
        buffer = std::move(pooled);
        return rest;
    }
    // The ranges may overlap, hence memmove.
    if (consumed > 0 && rest > 0)
        std::memmove(buffer.data(), buffer.data() + consumed, static_cast<size_t>(rest));
    return rest;
}

}  // namespace Net::Common
