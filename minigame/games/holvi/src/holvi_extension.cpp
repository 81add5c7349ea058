// Angle normalisation helpers.
#include "holvi/holvi_extension.h"

#include <cmath>
#include <numbers>

namespace CasualGame::Holvi {

float HolviExtension::AngleNormalize(float angleInDegrees) {
    // fmod keeps the sign of its input, so negatives need one more turn: -90 becomes 270, while
    // 450 becomes 90.
    float a = std::fmod(angleInDegrees, 360.f);
    return a < 0 ? a + 360.f : a;
}

// Works in radians despite its name, wrapping at two pi: -pi/2 becomes 3pi/2.
float HolviExtension::DegreeNormalize(float degrees) {
    constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;
    float a = std::fmod(degrees, kTwoPi);
    return a < 0 ? a + kTwoPi : a;
}

}  // namespace CasualGame::Holvi
