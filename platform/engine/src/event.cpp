// Shared pieces of callbacks and events: anonymous callback keys and listener failure logging.
#include "engine/event.h"

#include <atomic>
#include <exception>
#include <string>

#include "engine/log.h"

namespace engine::detail {

uintptr_t NextAnonymousCallbackKey() {
    // Keys only need to differ from each other; odd values never collide with a real address.
    static std::atomic<uintptr_t> next{1};
    return next.fetch_add(2);
}

void LogListenerFailure() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Exception(e.what());
    } catch (...) {
        Log::Exception("unknown exception in an event listener");
    }
}

}  // namespace engine::detail
