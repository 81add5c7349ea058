// TweenCallback: a callable with no arguments handed to a tween's callbacks; an empty one does
// nothing when invoked.
#pragma once

#include <functional>
#include <utility>

namespace tween {

class TweenCallback {
public:
    TweenCallback() = default;
    explicit TweenCallback(std::function<void()> fn) : fn_(std::move(fn)) {}

    void Invoke() const {
        if (fn_) fn_();
    }
    explicit operator bool() const { return static_cast<bool>(fn_); }
    const std::function<void()>& Function() const { return fn_; }

private:
    std::function<void()> fn_;
};

}  // namespace tween
