// Lazily created plain singleton of the chat (ConnectionMgr, HeartBeat, CommonUtil).
#pragma once

#include <memory>
#include <mutex>

namespace Hesk::Chat::Utils {

template <class T>
class Singleton {
public:
    // Created with T's parameterless constructor on first use. Creation is guarded, since the
    // timers reach the singletons from pool threads.
    static T& Instance() {
        std::lock_guard lock(Mutex());
        auto& slot = Slot();
        if (!slot) slot = std::make_shared<T>();
        return *slot;
    }
    // Forgets the instance; the next Instance() creates a new one. Tests only: callers holding
    // the old reference must be gone.
    static void CleanInstance() {
        std::shared_ptr<T> old;
        {
            std::lock_guard lock(Mutex());
            old = std::move(Slot());
        }
    }

private:
    static std::shared_ptr<T>& Slot() {
        static std::shared_ptr<T> mInstance;
        return mInstance;
    }
    static std::recursive_mutex& Mutex() {
        static std::recursive_mutex m;
        return m;
    }
};

}  // namespace Hesk::Chat::Utils
