// ParticleShapeModule: the emitter's shape settings (state only: where particles would start).
#pragma once

#include "engine/math.h"

namespace render {

enum class ParticleSystemShapeType { Sphere, Hemisphere, Cone, Box, Circle, Edge, Rectangle };

struct ParticleShapeModule {
    bool enabled = true;
    ParticleSystemShapeType shapeType = ParticleSystemShapeType::Cone;
    float radius = 1;
    float radiusThickness = 1;  // 0: from the surface only, 1: the whole volume
    float angle = 25;           // cone opening, degrees
    float arc = 360;            // degrees
    float length = 5;
    engine::Vector3 position{};
    engine::Vector3 rotation{};  // Euler degrees
    engine::Vector3 scale{1, 1, 1};
    bool alignToDirection = false;
    float randomDirectionAmount = 0;
};

}  // namespace render
