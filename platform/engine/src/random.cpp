// The shared random generator: xorshift128 seeded through a 32-bit linear congruence.
#include "engine/random.h"

#include <cmath>

namespace engine {
namespace {

// Integers, floats, points and rotations all draw on one state of four 32-bit words, so each draw
// moves the sequence on for later callers. Only NextUInt advances it; the other draws reach it
// directly or through Value. Seeding, resetting and SetState replace the whole state at once.
struct RandomModule {
    RandomState state;
};

RandomModule& Module() {
    static RandomModule m;
    return m;
}

RandomState Seeded(int32_t seed) {
    RandomState s;
    s.s0 = static_cast<uint32_t>(seed);
    s.s1 = s.s0 * 1812433253u + 1u;
    s.s2 = s.s1 * 1812433253u + 1u;
    s.s3 = s.s2 * 1812433253u + 1u;
    return s;
}

// Xorshift maps four zero words to themselves and would return 0 forever, so SetState and NextUInt
// replace such a state with that of seed 0.
bool Zero(const RandomState& s) {
    return (s.s0 | s.s1 | s.s2 | s.s3) == 0;
}

constexpr float kTwoPi = 6.28318530717958647692f;

}  // namespace

void Random::InitState(int32_t seed) {
    Module().state = Seeded(seed);
}

RandomState Random::GetState() {
    return Module().state;
}

void Random::SetState(RandomState state) {
    Module().state = Zero(state) ? Seeded(0) : state;
}

uint32_t Random::NextUInt() {
    RandomState& s = Module().state;
    if (Zero(s)) s = Seeded(0);
    uint32_t t = s.s0 ^ (s.s0 << 11);
    s.s0 = s.s1;
    s.s1 = s.s2;
    s.s2 = s.s3;
    s.s3 = s.s3 ^ (s.s3 >> 19) ^ t ^ (t >> 8);
    return s.s3;
}

float Random::Value() {
    // 23 bits over 2^23 - 1: both 0 and 1 can come out.
    return static_cast<float>(NextUInt() & 0x7FFFFFu) / static_cast<float>(0x7FFFFFu);
}

float Random::Range(float min, float max) {
    float t = Value();
    return min + (max - min) * t;
}

int32_t Random::Range(int32_t min, int32_t max) {
    if (max <= min) return min;
    // Taken in 64 bits because the full int32_t range spans 4294967295. max is excluded: Range(2,
    // 5) adds 0, 1 or 2 to min.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
    return static_cast<int32_t>(min + static_cast<int64_t>(NextUInt() % span));
}

Vector2 Random::InsideUnitCircle() {
    float angle = Value() * kTwoPi;
    // Without the square root, points would crowd at the centre: the inner half of the radius
    // covers only a quarter of the area.
    float r = std::sqrt(Value());
    return {r * std::cos(angle), r * std::sin(angle)};
}

Vector3 Random::OnUnitSphere() {
    // Bands of equal height in z cut equal areas from a sphere, so a uniform z spreads the points
    // evenly.
    float z = Range(-1.0f, 1.0f);
    float angle = Value() * kTwoPi;
    float r = std::sqrt(std::max(0.0f, 1 - z * z));
    return {r * std::cos(angle), r * std::sin(angle), z};
}

Vector3 Random::InsideUnitSphere() {
    return OnUnitSphere() * std::cbrt(Value());
}

Quaternion Random::RotationUniform() {
    // Shoemake's method over three uniform draws.
    float u1 = Value(), u2 = Value() * kTwoPi, u3 = Value() * kTwoPi;
    float a = std::sqrt(1 - u1), b = std::sqrt(u1);
    return Quaternion(a * std::sin(u2), a * std::cos(u2), b * std::sin(u3), b * std::cos(u3))
        .Normalized();
}

void detail::ResetRandom(int32_t seed) {
    Module().state = Seeded(seed);
}

}  // namespace engine
