// Light: the state of a light source (kind, colour, intensity, range, spot angle, shadows).
#pragma once

#include "engine/component.h"
#include "engine/math.h"

namespace render {

enum class LightType { Spot, Directional, Point, Area };
enum class LightShadows { None, Hard, Soft };

class Light : public engine::Component {
public:
    LightType type = LightType::Point;
    engine::Color color = engine::Color::White();
    float intensity = 1;
    float range = 10;
    float spotAngle = 30;
    LightShadows shadows = LightShadows::None;
    float shadowStrength = 1;
    int cullingMask = -1;
};

}  // namespace render
