// Singleton<T>: a lazily made plain object of type T (which derives from it), with an
// initialisation and a dispose hook. Main thread only.
#pragma once

#include <memory>

#include "kit/kit_state.h"

namespace Drell::MiniGameBase {

template <class T>
class Singleton {
public:
    virtual ~Singleton() = default;

    static T* Instance() {
        auto& slot = Slot();
        if (!slot) {
            slot.reset(new T());
            static_cast<Singleton*>(slot.get())->OnSingletonInit();
        }
        return slot.get();
    }
    void StartUp() {}
    static void Dispose() {
        auto& slot = Slot();
        if (!slot) return;
        static_cast<Singleton*>(slot.get())->OnDispose();
        slot.reset();
    }

protected:
    Singleton() = default;
    virtual void OnSingletonInit() {}
    virtual void OnDispose() {}

private:
    static std::unique_ptr<T>& Slot() {
        static std::unique_ptr<T>& s = []() -> std::unique_ptr<T>& {
            static std::unique_ptr<T> slot;
            detail::RegisterKitReset([] { slot.reset(); });
            return slot;
        }();
        return s;
    }
};

}  // namespace Drell::MiniGameBase
