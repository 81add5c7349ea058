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
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Exception(e.what());
    } catch (...) {
        Log::Exception("unknown exception in an event listener");
    }
}

void LogReceiverFailure() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Exception(e.what());
    } catch (...) {
        Log::Exception("unknown exception in a receiver call");
    }
}

}  // namespace engine::detail
