// Private time state that the frame loop advances.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/time.h"

namespace engine::detail {

struct TimeState {
    std::shared_ptr<Clock> clock;
    double start = 0;  // clock reading at Initialize
    double last_sample = 0;
    double game_time = 0;
    double delta = 0;
    double unscaled_time = 0;
    double unscaled_delta = 0;
    double fixed_time = 0;
    double fixed_delta = 0.02;
    double time_scale = 1;
    double max_delta = 1.0 / 3.0;
    int64_t frame_count = 0;
    bool in_fixed = false;
};

TimeState& GetTimeState();
void ResetTime(std::shared_ptr<Clock> clock, double fixed_delta, double max_delta);
// Samples the clock and advances the frame's times.
void BeginFrameTime();

}  // namespace engine::detail
