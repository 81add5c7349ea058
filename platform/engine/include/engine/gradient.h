// Gradient: colour keys and alpha keys over [0, 1], evaluated by blending or stepping.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/math.h"

namespace engine {

struct GradientColorKey {
    Color color;  // alpha ignored
    float time = 0;
    friend bool operator==(const GradientColorKey&, const GradientColorKey&) = default;
};

struct GradientAlphaKey {
    float alpha = 1;
    float time = 0;
    friend bool operator==(const GradientAlphaKey&, const GradientAlphaKey&) = default;
};

enum class GradientMode { Blend, Fixed };

class Gradient {
public:
    // At most this many keys of each kind are kept.
    static constexpr size_t kMaxKeys = 8;

    // Default: white, opaque, over the whole range.
    Gradient();
    // Keys are sorted by time and cut to kMaxKeys; empty lists stand for one white / opaque key.
    void SetKeys(std::vector<GradientColorKey> colors, std::vector<GradientAlphaKey> alphas);
    const std::vector<GradientColorKey>& ColorKeys() const { return colors_; }
    const std::vector<GradientAlphaKey>& AlphaKeys() const { return alphas_; }
    GradientMode Mode() const { return mode_; }
    void SetMode(GradientMode mode) { mode_ = mode; }

    // Blend: linear between the keys around t; Fixed: the first key at or after t. Outside the
    // keys, the nearest key.
    Color Evaluate(float t) const;

    friend bool operator==(const Gradient&, const Gradient&) = default;

private:
    std::vector<GradientColorKey> colors_;
    std::vector<GradientAlphaKey> alphas_;
    GradientMode mode_ = GradientMode::Blend;
};

}  // namespace engine
