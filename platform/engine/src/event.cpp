// Shared pieces of callbacks, events and receivers: anonymous callback keys and failure logging.
#include "engine/event.h"

#include <atomic>
#include <exception>
#include <string>

#include "engine/log.h"
#include "engine/receivers.h"

namespace engine::detail {

uintptr_t NextAnonymousCallbackKey() {
    // Keys only need to differ from each other; odd values never collide with a real address.
    static std::atomic<uintptr_t> next{1};
    return next.fetch_add(2);
}

void LogListenerFailure() {
    Log::CurrentException("an event listener");
}

void LogReceiverFailure() {
    Log::CurrentException("a receiver call");
}

int NextTypeFactSlot() {
    static std::atomic<int> next{0};
    return next.fetch_add(1);
}

}  // namespace engine::detail
