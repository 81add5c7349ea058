// Trammoc::Singleton<T>: the game's own lazily created plain singleton.
#pragma once

#include <memory>

namespace Trammoc {

template <class T>
class Singleton {
public:
    // Created with T's default constructor on first read.
    static T& Instance() { return *Shared(); }
    // The same instance, for holders that keep it (a host keeping its game).
    static const std::shared_ptr<T>& Shared() {
        if (!_instance) _instance = std::make_shared<T>();
        return _instance;
    }
    // Drops the instance (tests, engine restarts).
    static void ResetInstance() { _instance.reset(); }

protected:
    Singleton() = default;

private:
    static inline std::shared_ptr<T> _instance;
};

}  // namespace Trammoc
