// The tween library's module state, in one record that each engine run resets.
#pragma once

#include <vector>

#include "tween/tween.h"

namespace tween::detail {

struct TweenState {
    std::vector<TweenPtr> running;
    int hook_id = -1;
    float time_scale = 1;
    bool updating = false;
    bool has_killed = false;  // running holds killed tweens to drop
};

TweenState& State();
// Adds the frame hook and the reset on first use in an engine run.
void EnsureHooked();

}  // namespace tween::detail
