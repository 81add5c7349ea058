// Mathf helpers too long to sit in the header.
#include "engine/mathf.h"

namespace engine {

// Eases a value towards a target like a critically damped spring, with the caller keeping velocity
// between calls, and rounds integers to powers of two using bit operations.
float Mathf::SmoothDamp(float current, float target, float& velocity, float smooth_time,
                        float delta_time, float max_speed) {
    smooth_time = Max(0.0001f, smooth_time);
    float omega = 2.0f / smooth_time;
    float x = omega * delta_time;
    float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float original_target = target;
    float max_change = max_speed * smooth_time;
    change = Clamp(change, -max_change, max_change);
    target = current - change;
    float temp = (velocity + omega * change) * delta_time;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // Never overshoot the target.
    if ((original_target - current > 0) == (out > original_target)) {
        out = original_target;
        velocity = delta_time > 0 ? (out - original_target) / delta_time : 0;
    }
    return out;
}

int Mathf::NextPowerOfTwo(int v) {
    if (v <= 1) return 1;
    // Subtracting 1 keeps exact powers unchanged. For 37, 36 is smeared to 63, and adding 1 gives
    // 64.
    unsigned u = static_cast<unsigned>(v) - 1;
    u |= u >> 1;
    u |= u >> 2;
    u |= u >> 4;
    u |= u >> 8;
    u |= u >> 16;
    return static_cast<int>(u + 1);
}

int Mathf::ClosestPowerOfTwo(int v) {
    if (v <= 1) return 1;
    int next = NextPowerOfTwo(v);
    int prev = next >> 1;
    // Ties go up: 6 gives 8, while 5 gives 4.
    return (v - prev) < (next - v) ? prev : next;
}

}  // namespace engine
