// Per-pixel kernels of the reference passes, over any image view with Width, Height, Get
// (clamped) and Set.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/math.h"

namespace CasualGame::TamskGShared::testing::kernels {

using engine::Color;

// A float RGBA buffer.
template <class F>
struct FloatView {
    // Not owned. F may be const float, since Set is compiled only for views on which it is called.
    F* p;
    int w, h;
    int Width() const { return w; }
    int Height() const { return h; }
    // Coordinates outside the image repeat the edge pixel, so x = -1 reads column 0 and kernels
    // need no border handling. The image must be at least 1x1, because std::clamp needs its lower
    // bound not above the upper.
    Color Get(int x, int y) const {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        // Widening to size_t before multiplying keeps the offset of a large image from overflowing
        // int.
        const F* q = p + (size_t(y) * w + x) * 4;
        return {q[0], q[1], q[2], q[3]};
    }
    // Unlike Get this does not clamp, so the coordinates must lie inside the image.
    void Set(int x, int y, Color c) const {
        F* q = p + (size_t(y) * w + x) * 4;
        q[0] = c.r, q[1] = c.g, q[2] = c.b, q[3] = c.a;
    }
};

inline Color Add(Color a, Color b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a};
}
inline Color Scale(Color a, float s) {
    return {a.r * s, a.g * s, a.b * s, a.a * s};
}
inline float Luma(Color c) {
    // The weights add up to 1, so a grey pixel keeps its value as luma.
    return c.r * 0.299f + c.g * 0.587f + c.b * 0.114f;
}

// Source pixel under a destination pixel, as the blit maps sizes.
inline int Map(int x, int from, int to) {
    // Rounds down, so x in 0..from-1 lands in 0..to-1. From 2 to 4 pixels, 0 and 1 map to 0 and 2;
    // from 4 to 2, they run 0, 0, 1, 1. The 64-bit product avoids overflow, and from must not be
    // zero.
    return int(int64_t(x) * to / from);
}

// Averages the pixel with its neighbours at +1 in x and y. When the target is exactly half the
// size, each source pixel is counted once.
template <class S>
Color Box(const S& s, int sx, int sy) {
    Color c =
        Add(Add(s.Get(sx, sy), s.Get(sx + 1, sy)), Add(s.Get(sx, sy + 1), s.Get(sx + 1, sy + 1)));
    return Scale(c, 0.25f);
}

// Pass 0 of bloom: 2x2 down-sample, then the soft-knee threshold of data (t, t-knee, 2knee,
// 1/(4knee+eps)).
template <class S, class D>
void DownsampleThreshold(const S& s, const D& d, engine::Vector4 data) {
    for (int y = 0; y < d.Height(); ++y) {
        int sy = Map(y, d.Height(), s.Height());
        for (int x = 0; x < d.Width(); ++x) {
            Color c = Box(s, Map(x, d.Width(), s.Width()), sy);
            float bright = std::max(c.r, std::max(c.g, c.b));
            // With data (1, 0.5, 1, 0.5), brightness 1 gives soft 0.5, then 0.125 after squaring
            // and scaling, so the pixel keeps 0.125 of its colour. Brightness 2 gives max(0.5, 1)
            // / 2 = 0.5, and 0.4 gives 0.
            float soft = std::clamp(bright - data.y, 0.0f, data.z);
            soft = soft * soft * data.w;
            // The lower bound on the divisor keeps a black pixel from dividing by zero.
            float contrib = std::max(soft, bright - data.x) / std::max(bright, 1e-5f);
            d.Set(x, y, Scale(c, contrib));
        }
    }
}

// Each target pixel reads just one 2x2 box, whatever the ratio. From width 5 to 2 the boxes start
// at columns 0 and 2, so column 4 is not read.
template <class S, class D>
void Downsample(const S& s, const D& d) {
    for (int y = 0; y < d.Height(); ++y) {
        int sy = Map(y, d.Height(), s.Height());
        for (int x = 0; x < d.Width(); ++x) d.Set(x, y, Box(s, Map(x, d.Width(), s.Width()), sy));
    }
}

// Pass 2 of bloom: the level plus the blurred level below it.
template <class S, class B, class D>
void UpsampleAdd(const S& s, const B& bloom, const D& d, float blur) {
    for (int y = 0; y < d.Height(); ++y) {
        // The two inputs may differ in size, so each gets its own row mapping. The smaller one is
        // enlarged by repeating pixels, without interpolation.
        int sy = Map(y, d.Height(), s.Height()), by = Map(y, d.Height(), bloom.Height());
        for (int x = 0; x < d.Width(); ++x)
            d.Set(x, y,
                  Add(s.Get(Map(x, d.Width(), s.Width()), sy),
                      Scale(bloom.Get(Map(x, d.Width(), bloom.Width()), by), blur)));
    }
}

// Pass 3 of bloom: source plus tinted bloom; the source's alpha.
template <class S, class B, class D>
void Combine(const S& s, const B& bloom, const D& d, Color tint) {
    for (int y = 0; y < d.Height(); ++y) {
        int sy = Map(y, d.Height(), s.Height()), by = Map(y, d.Height(), bloom.Height());
        for (int x = 0; x < d.Width(); ++x) {
            Color c = s.Get(Map(x, d.Width(), s.Width()), sy);
            Color b = bloom.Get(Map(x, d.Width(), bloom.Width()), by);
            // The sum is not clamped here, so float targets can hold values above 1. The tint's
            // alpha has no effect.
            d.Set(x, y, {c.r + b.r * tint.r, c.g + b.g * tint.g, c.b + b.b * tint.b, c.a});
        }
    }
}

// Pass 0 of occlusion: luma of the neighbours at the radius against the pixel's own.
template <class S, class D>
void Occlusion(const S& s, const D& d, float intensity, float radius, float area, bool fast) {
    // The distance is in source pixels: radius 0.5 gives 2. At least 1 is used, since at 0 the
    // pixel would be compared with itself and no occlusion would result.
    int r = std::max(1, int(std::lround(radius * 4)));
    for (int y = 0; y < d.Height(); ++y) {
        int sy = Map(y, d.Height(), s.Height());
        for (int x = 0; x < d.Width(); ++x) {
            int sx = Map(x, d.Width(), s.Width());
            float l = Luma(s.Get(sx, sy));
            float around = Luma(s.Get(sx - r, sy)) + Luma(s.Get(sx + r, sy));
            // Fast mode averages only the left and right neighbours, and full mode adds the two
            // vertical ones. Both give a mean, so the formula below serves either.
            if (fast)
                around *= 0.5f;
            else
                around = (around + Luma(s.Get(sx, sy - r)) + Luma(s.Get(sx, sy + r))) * 0.25f;
            // Only surroundings brighter than the pixel darken it. Luma 0.2 among 0.6, with
            // intensity 1 and area 1.1, gives 1 - 0.44 = 0.56.
            float ao = std::clamp(1 - intensity * std::max(0.0f, around - l) * area, 0.0f, 1.0f);
            d.Set(x, y, {ao, ao, ao, 1});
        }
    }
}

// Pass 2 of occlusion: the source darkened by the blurred occlusion.
template <class S, class B, class D>
void ApplyOcclusion(const S& s, const B& blur, const D& d) {
    for (int y = 0; y < d.Height(); ++y) {
        int sy = Map(y, d.Height(), s.Height()), by = Map(y, d.Height(), blur.Height());
        for (int x = 0; x < d.Width(); ++x) {
            Color c = s.Get(Map(x, d.Width(), s.Width()), sy);
            // Reading red is enough, because Occlusion writes the same value to red, green and
            // blue.
            float ao = blur.Get(Map(x, d.Width(), blur.Width()), by).r;
            d.Set(x, y, {c.r * ao, c.g * ao, c.b * ao, c.a});
        }
    }
}

// Measures the luma range over the pixel and its four direct neighbours, copies pixels of low
// contrast unchanged and blends the others towards the neighbours' average. The source alpha is
// kept.
template <class S, class D>
void Fxaa(const S& s, const D& d, float sharpness, float threshold) {
    for (int y = 0; y < d.Height(); ++y) {
        int sy = Map(y, d.Height(), s.Height());
        for (int x = 0; x < d.Width(); ++x) {
            int sx = Map(x, d.Width(), s.Width());
            Color c = s.Get(sx, sy), n = s.Get(sx, sy + 1), so = s.Get(sx, sy - 1),
                  e = s.Get(sx + 1, sy), w = s.Get(sx - 1, sy);
            float lc = Luma(c), ln = Luma(n), ls = Luma(so), le = Luma(e), lw = Luma(w);
            float lo = std::min({lc, ln, ls, le, lw}), hi = std::max({lc, ln, ls, le, lw});
            float range = hi - lo;
            // The limit scales with the brightest sample but does not fall below 1/32. With
            // threshold 0.2, a maximum of 0.5 needs a range of 0.1, while a maximum of 0.1 would
            // need 0.02 and is held to 0.03125.
            if (range < std::max(threshold * hi, 1.0f / 32)) {
                d.Set(x, y, c);
                continue;
            }
            Color avg = Scale(Add(Add(n, so), Add(e, w)), 0.25f);
            // Range 0.5 with sharpness 4 blends halfway. The cap at 1 stops the result from going
            // past the average.
            float blend = std::min(1.0f, range * sharpness * 0.25f);
            d.Set(x, y,
                  {c.r + (avg.r - c.r) * blend, c.g + (avg.g - c.g) * blend,
                   c.b + (avg.b - c.b) * blend, c.a});
        }
    }
}

}  // namespace CasualGame::TamskGShared::testing::kernels
