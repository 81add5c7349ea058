// WaitForSeconds: a wait of some seconds of game time kept as a value, made before it is awaited
// (by a C++ routine, or yielded by a script routine). The time counts from the await on.
#pragma once

#include "engine/task.h"

namespace engine {

class WaitForSeconds {
public:
    // Throws std::invalid_argument for NaN (such a wait would never end). Zero or less waits
    // for the next task step.
    explicit WaitForSeconds(double seconds);

    double Seconds() const { return seconds_; }

    detail::FrameWait operator co_await() const { return WaitSeconds(seconds_); }

private:
    double seconds_;
};

}  // namespace engine
