// Random: the engine's one shared pseudo-random generator (xorshift128), seeded at every engine
// start from EngineOptions::random_seed so that runs repeat. Main thread only.
#pragma once

#include <cstdint>

#include "engine/math.h"

namespace engine {

// The generator's whole state; saving and restoring it replays the same draws.
struct RandomState {
    uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    friend bool operator==(const RandomState&, const RandomState&) = default;
};

class Random {
public:
    // Reseeds the shared state.
    static void InitState(int32_t seed);
    static RandomState GetState();
    // A state of all zeros cannot run; it is replaced by the seed-0 state.
    static void SetState(RandomState state);

    // Next raw 32 bits.
    static uint32_t NextUInt();
    // Uniform in [0, 1], both ends included.
    static float Value();
    // Uniform in [min, max] (either order).
    static float Range(float min, float max);
    // Uniform integer in [min, max), max excluded; min when max <= min.
    static int32_t Range(int32_t min, int32_t max);
    static Vector2 InsideUnitCircle();
    static Vector3 InsideUnitSphere();
    static Vector3 OnUnitSphere();
    static Quaternion RotationUniform();
};

namespace detail {
// Seeds the shared state at engine start.
void ResetRandom(int32_t seed);
}  // namespace detail

}  // namespace engine
