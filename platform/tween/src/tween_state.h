// The tween library's module state, in one record that each engine run resets.
#pragma once

#include <vector>

#include "run_slot.h"
#include "tween/tween.h"

namespace tween::detail {

// Whole loops of a sequence played out in one step at most (a huge step skips the rest).
inline constexpr int kMaxLoopsPerStep = 64;

struct TweenState {
    std::vector<RunSlot> running;
    std::vector<TweenPtr> owners;  // keeps each running tween alive, same order as running
    int hook_id = -1;
    float time_scale = 1;
    bool updating = false;
    bool has_killed = false;  // running holds killed tweens to drop
};

TweenState& State();
// Adds the frame hook and the reset on first use in an engine run.
void EnsureHooked();

}  // namespace tween::detail
