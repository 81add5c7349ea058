// Arithmetic a Tweener needs for value types whose engine type lacks it (colours, 4-vectors).
#pragma once

#include "engine/math.h"

namespace tween {

// Adds, subtracts and scales colours and 4-vectors component by component, which is what start +
// change * eased needs. Nothing is clamped, so a colour change may hold negative channels and
// survive the sum. Alpha is treated like the other three channels.
inline engine::Color operator+(engine::Color a, engine::Color b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a};
}
inline engine::Color operator-(engine::Color a, engine::Color b) {
    return {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a};
}
inline engine::Color operator*(engine::Color a, float s) {
    return {a.r * s, a.g * s, a.b * s, a.a * s};
}
inline engine::Vector4 operator+(engine::Vector4 a, engine::Vector4 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline engine::Vector4 operator-(engine::Vector4 a, engine::Vector4 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline engine::Vector4 operator*(engine::Vector4 a, float s) {
    return {a.x * s, a.y * s, a.z * s, a.w * s};
}

}  // namespace tween
