// Reference CPU passes of the image-effect shaders (bloom, ambient occlusion, FXAA), registered
// with Graphics::Blit under their shader names, and the same passes run by plain loops over
// preallocated float buffers. Tests compare the effects' output with the plain loops; the
// benchmark times both. The passes read and write float images directly and fall back to
// per-pixel access for 8-bit ones.
#pragma once

#include <vector>

#include "engine/math.h"

namespace CasualGame::TamskGShared::testing {

inline constexpr const char* kBloomShader = "FastBloom";
inline constexpr const char* kSSAOShader = "FastSSAO";
inline constexpr const char* kFXAAShader = "FXAA";

// Registers the three shaders' passes (the Graphics pass table lives for one engine run).
void RegisterReferencePasses();

// An RGBA float image, rows from the bottom.
struct FloatImage {
    int width = 0, height = 0;
    std::vector<float> pixels;
    FloatImage() = default;
    FloatImage(int w, int h) : width(w), height(h), pixels(size_t(w) * h * 4, 0.0f) {}
    engine::Color At(int x, int y) const {
        const float* p = &pixels[(size_t(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

// The material values the bloom passes read.
struct BloomValues {
    float blurAmount = 0.95f;
    engine::Color bloomColor{1, 1, 1, 1};
    engine::Vector4 bloomData{1, 1, 0, 10000};
};

// Bloom's passes as FastBloom runs them, over levels the caller sized (level i half of i-1,
// level 0 half of src, each at least 1); down and up have the level count.
void PlainBloom(const FloatImage& src, FloatImage& dst, const BloomValues& values,
                std::vector<FloatImage>& down, std::vector<FloatImage>& up);
// Levels of that shape for a source of w x h.
void MakeBloomLevels(int w, int h, int levels, std::vector<FloatImage>& down,
                     std::vector<FloatImage>& up);

struct SSAOValues {
    float intensity = 1, blurAmount = 1, radius = 0.5f, area = 1.1f;
    bool fast = false;
};

// Occlusion's passes as FastSSAO runs them; a, b, c sized full, half and quarter.
void PlainSSAO(const FloatImage& src, FloatImage& dst, const SSAOValues& values, FloatImage& a,
               FloatImage& b, FloatImage& c);

void PlainFXAA(const FloatImage& src, FloatImage& dst, float sharpness, float threshold);

}  // namespace CasualGame::TamskGShared::testing
