// Colour conversions: HSV, 32-bit colours and blending.
#include <algorithm>
#include <cmath>

#include "engine/color32.h"
#include "engine/math.h"

namespace engine {
namespace {
// Converts colours between float RGB, HSV and 8-bit channels, and blends them. Hue is a fraction
// of a full turn, from 0 up to 1, split into six sectors.
float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}
uint8_t ToByte(float v) {
    // Rounds to the nearest step instead of cutting off: 0.5 gives 127.5 and so 128.
    return static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0f));
}
}  // namespace

Color Color::HSVToRGB(float h, float s, float v, bool hdr) {
    if (s <= 0) return {v, v, v, 1};
    // Wraps any hue into one turn, so -0.25 becomes 0.75.
    h = h - std::floor(h);
    float sector = h * 6.0f;
    // Rounding can lift a tiny negative hue to exactly 1, which makes sector 6; the remainder
    // brings it back to 0.
    int i = static_cast<int>(std::floor(sector)) % 6;
    float f = sector - std::floor(sector);
    // p is the lowest channel, q falls and t rises within a sector. Hue 0.25 with s = v = 1 gives
    // sector 1, f = 0.5 and the colour (0.5, 1, 0).
    float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    Color c;
    switch (i) {
        case 0:
            c = {v, t, p};
            break;
        case 1:
            c = {q, v, p};
            break;
        case 2:
            c = {p, v, t};
            break;
        case 3:
            c = {p, q, v};
            break;
        case 4:
            c = {t, p, v};
            break;
        default:
            c = {v, p, q};
            break;
    }
    if (!hdr) c = {Clamp01(c.r), Clamp01(c.g), Clamp01(c.b), 1};
    return c;
}

void Color::RGBToHSV(Color rgb, float& h, float& s, float& v) {
    float max = std::max({rgb.r, rgb.g, rgb.b});
    float min = std::min({rgb.r, rgb.g, rgb.b});
    float d = max - min;
    v = max;
    s = max > 0 ? d / max : 0;
    // Greys have no hue; 0 is given and the division by d avoided.
    if (d <= 0) {
        h = 0;
        return;
    }
    if (max == rgb.r)
        h = (rgb.g - rgb.b) / d;
    else if (max == rgb.g)
        h = 2 + (rgb.b - rgb.r) / d;
    else
        h = 4 + (rgb.r - rgb.g) / d;
    h /= 6.0f;
    // Red with more blue than green comes out negative: (1, 0, 0.5) gives -0.083, then 0.917.
    if (h < 0) h += 1;
}

Color Color::Lerp(Color a, Color b, float t) {
    t = Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

Color32 Color32::FromColor(Color c) {
    return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
}

Color32 Color32::Lerp(Color32 a, Color32 b, float t) {
    t = Clamp01(t);
    auto mix = [t](uint8_t x, uint8_t y) {
        // Works in float because the difference may be negative: 200 to 100 at 0.25 gives 175.
        return static_cast<uint8_t>(std::lround(x + (static_cast<float>(y) - x) * t));
    };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

}  // namespace engine
