// Trammoc::Singleton<T>: the game's own lazily created plain singleton.
#pragma once

#include <memory>

namespace Trammoc {

template <class T>
class Singleton {
public:
    // Created with T's default constructor on first read.
    static T& Instance() {
        if (!_instance) _instance = std::make_unique<T>();
        return *_instance;
    }
    // Drops the instance (tests, engine restarts).
    static void ResetInstance() { _instance.reset(); }

protected:
    Singleton() = default;

private:
    static inline std::unique_ptr<T> _instance;
};

}  // namespace Trammoc
