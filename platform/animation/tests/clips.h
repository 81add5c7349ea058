// Clips and events for the animation tests.
#pragma once

#include <memory>

#include "animation/animation_clip.h"

namespace animation::testing {

// Short builders for test data: one fills an event with its time, function name and optional text,
// the other makes a new shared clip and sets its wrap mode.
inline AnimationEvent Event(float time, const char* function, const char* text = "") {
    AnimationEvent e;
    e.time = time;
    e.functionName = function;
    e.stringParameter = text;
    return e;
}

inline AnimationClipPtr Clip(const char* name, float length, WrapMode mode) {
    auto c = std::make_shared<AnimationClip>(name, length);
    c->wrapMode = mode;
    return c;
}

}  // namespace animation::testing
