// Mathf: float helpers games use (clamping, interpolation, angles, smoothing), in 32-bit floats.
#pragma once

#include <cmath>
#include <limits>

namespace engine {

// Stateless float and int helpers; the spring in SmoothDamp keeps its velocity in a variable the
// caller owns and passes back on each call. The blending functions limit their factor through
// Clamp01, except LerpUnclamped. The angle functions rest on one another: Repeat wraps a
// difference into one turn, DeltaAngle turns that into the shortest signed step, and LerpAngle and
// MoveTowardsAngle apply the step to the current angle.
struct Mathf {
    static constexpr float PI = 3.14159265358979323846f;
    static constexpr float Deg2Rad = PI / 180.0f;
    static constexpr float Rad2Deg = 180.0f / PI;
    static constexpr float Infinity = std::numeric_limits<float>::infinity();
    static constexpr float NegativeInfinity = -std::numeric_limits<float>::infinity();
    // Smallest positive float (denormal).
    static constexpr float Epsilon = std::numeric_limits<float>::denorm_min();

    static float Abs(float v) { return std::fabs(v); }
    // Zero counts as positive, so the result is never 0.
    static float Sign(float v) { return v >= 0 ? 1.0f : -1.0f; }
    static float Min(float a, float b) { return a < b ? a : b; }
    static float Max(float a, float b) { return a > b ? a : b; }
    static int Min(int a, int b) { return a < b ? a : b; }
    static int Max(int a, int b) { return a > b ? a : b; }
    static float Sqrt(float v) { return std::sqrt(v); }
    static float Pow(float v, float p) { return std::pow(v, p); }
    static float Exp(float v) { return std::exp(v); }
    static float Log(float v) { return std::log(v); }
    static float Log10(float v) { return std::log10(v); }
    static float Sin(float r) { return std::sin(r); }
    static float Cos(float r) { return std::cos(r); }
    static float Tan(float r) { return std::tan(r); }
    static float Asin(float v) { return std::asin(v); }
    static float Acos(float v) { return std::acos(v); }
    static float Atan(float v) { return std::atan(v); }
    static float Atan2(float y, float x) { return std::atan2(y, x); }
    static float Floor(float v) { return std::floor(v); }
    static float Ceil(float v) { return std::ceil(v); }
    // Halves go to the even neighbour.
    static float Round(float v) { return std::nearbyint(v); }
    // Floors before the cast because a cast alone truncates towards zero: -1.5 gives -2 here, not
    // -1. The floored value must fit in an int, as the cast is undefined otherwise.
    static int FloorToInt(float v) { return static_cast<int>(std::floor(v)); }
    static int CeilToInt(float v) { return static_cast<int>(std::ceil(v)); }
    // With the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    static int RoundToInt(float v) { return static_cast<int>(std::nearbyint(v)); }

    // Expects min <= max. A NaN fails both comparisons and is returned unchanged.
    static float Clamp(float v, float min, float max) {
        return v < min ? min : (v > max ? max : v);
    }
    static int Clamp(int v, int min, int max) { return v < min ? min : (v > max ? max : v); }
    static float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
    static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
    // A factor outside [0, 1] extrapolates: from 10 to 20 at 1.5 gives 25.
    static float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
    // Where v lies between a and b, in [0, 1]; 0 when a == b.
    static float InverseLerp(float a, float b, float v) {
        // The a != b test avoids dividing by zero. Reversed ranges work too: a = 10, b = 0, v = 4
        // gives -6 / -10 = 0.6.
        return a != b ? Clamp01((v - a) / (b - a)) : 0.0f;
    }
    static float MoveTowards(float current, float target, float max_delta) {
        // Returning the target itself prevents overshoot and lands exactly on it. A negative
        // max_delta never passes this test and moves away from the target.
        if (std::fabs(target - current) <= max_delta) return target;
        return current + Sign(target - current) * max_delta;
    }
    static float SmoothStep(float from, float to, float t) {
        t = Clamp01(t);
        // Eases in and out, flat at both ends: 0.25 becomes -0.03125 + 0.1875 = 0.15625.
        t = -2.0f * t * t * t + 3.0f * t * t;
        return to * t + from * (1 - t);
    }
    // Critically damped spring towards target; velocity is carried between calls.
    static float SmoothDamp(float current, float target, float& velocity, float smooth_time,
                            float delta_time, float max_speed = Infinity);
    // v wrapped into [0, length).
    static float Repeat(float v, float length) {
        // Floor, unlike truncation, also wraps negatives: -30 with length 360 gives -30 + 360 =
        // 330. The clamp catches rounding error; length must be positive.
        return Clamp(v - std::floor(v / length) * length, 0.0f, length);
    }
    // v bounced back and forth in [0, length].
    static float PingPong(float v, float length) {
        // One full cycle is twice the length: with length 3, v = 4 gives 3 - |4 - 3| = 2.
        v = Repeat(v, length * 2);
        return length - std::fabs(v - length);
    }
    // Shortest difference between two angles in degrees, in (-180, 180].
    static float DeltaAngle(float current, float target) {
        // From 350 to 10 the difference -340 wraps to 20; from 10 to 350 it is 340, which the next
        // line turns into -20.
        float d = Repeat(target - current, 360.0f);
        if (d > 180.0f) d -= 360.0f;
        return d;
    }
    // The result is not wrapped: from 350 to 10 at t = 1 it is 370.
    static float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }
    static float MoveTowardsAngle(float current, float target, float max_delta) {
        float d = DeltaAngle(current, target);
        if (-max_delta < d && d < max_delta) return target;
        // Aims at current + d, not at target, so that the move takes the short way round: 350
        // towards 10 by at most 5 heads for 370 and gives 355.
        return MoveTowards(current, current + d, max_delta);
    }
    // Equal within a tolerance scaled to the operands' size.
    static bool Approximately(float a, float b) {
        float scale = Max(std::fabs(a), std::fabs(b));
        // The fixed floor keeps the tolerance from vanishing near zero; for larger operands the
        // relative part takes over, about 0.001 at 1000.
        return std::fabs(b - a) < Max(1e-6f * scale, std::numeric_limits<float>::epsilon() * 8);
    }
    // A power of two has one set bit, which v & (v - 1) clears: 8 & 7 is 0, but 6 & 5 is 4.
    // Testing v > 0 first keeps out 0, which would otherwise pass.
    static bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }
    static int NextPowerOfTwo(int v);
    static int ClosestPowerOfTwo(int v);
};

}  // namespace engine
