// Sequentiable: one item placed in a sequence (a tween or a callback) and where it sits on the
// sequence's timeline.
#pragma once

#include <memory>

#include "tween/tween_types.h"

namespace tween {

struct Sequentiable {
    TweenType type = TweenType::Callback;
    float position = 0;            // seconds from the sequence's start
    float endPosition = 0;         // position plus the item's full length (a callback: position)
    std::shared_ptr<Tween> tween;  // none for a callback
};

}  // namespace tween
