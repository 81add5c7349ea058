// FastBloom for both copies and both stages: material values, level sizes and the pass order.
#include "tamskg/effects/fast_bloom.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/type_registry.h"
#include "render/graphics.h"
#include "render/settings.h"

namespace CasualGame::TamskGShared {
namespace {

// Draws the bloom as a chain of blits over one material: pass 0 takes the source into a half-size
// image, pass 1 halves it level by level, pass 2 climbs back up with the next smaller level bound
// as _BloomTex, and pass 3 combines the result with the source. OnRenderImage first derives the
// material values, then sizes the levels, with AutoLevelCount unless a fixed count is set, and
// releases its temporaries before it returns. The property ids are shared by the three
// instantiations at the end.
struct BloomIds {
    int blurAmount = render::Shader::PropertyToID("_BlurAmount");
    int bloomColor = render::Shader::PropertyToID("_BloomColor");
    int bloomData = render::Shader::PropertyToID("_BloomData");
    int bloomTex = render::Shader::PropertyToID("_BloomTex");
};
// Built on the first call and not at load time, so no shader property is looked up before an image
// is drawn.
const BloomIds& Ids() {
    static const BloomIds ids;  // property ids stay for the process
    return ids;
}

}  // namespace

float GammaToLinear(float v) {
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

template <class Copy, class Stage>
void FastBloomT<Copy, Stage>::RegisterType(const char* name) {
    if (engine::TypeRegistry::Find(name)) return;
    engine::TypeRegistry::Register<FastBloomT>(name)
        .Field("SetBloomIterations", &FastBloomT::SetBloomIterations)
        .Field("BloomIterations", &FastBloomT::BloomIterations)
        .Field("BloomDiffusion", &FastBloomT::BloomDiffusion)
        .Field("BloomColor", &FastBloomT::BloomColor)
        .Field("BloomAmount", &FastBloomT::BloomAmount)
        .Field("BloomThreshold", &FastBloomT::BloomThreshold)
        .Field("BloomSoftness", &FastBloomT::BloomSoftness)
        .Field("material", &FastBloomT::material);
}

// Counts from half the longer side: 1920 x 1080 gives 960, log2 is about 9.9, minus 1 and floored
// makes 8 levels. Tiny images would give zero or less, hence the clamp to at least 1.
template <class Copy, class Stage>
int FastBloomT<Copy, Stage>::AutoLevelCount(int width, int height) {
    int side = std::max(width / 2, height / 2);
    int n = side >= 1 ? int(std::floor(std::log2(double(side)) - 1)) : 1;
    return std::clamp(n, 1, 9);
}

template <class Copy, class Stage>
void FastBloomT<Copy, Stage>::OnRenderImage(const render::RenderImagePtr& source,
                                            const render::RenderImagePtr& destination) {
    using render::Graphics;
    if (BloomDiffusion == 0 && BloomAmount == 0) return Graphics::Blit(source, destination);

    engine::Color lin{GammaToLinear(BloomColor.r), GammaToLinear(BloomColor.g),
                      GammaToLinear(BloomColor.b), BloomColor.a};
    // Dividing by the luminance leaves the tint its hue while BloomAmount sets the strength. Black
    // has no luminance to divide by and becomes white.
    float lum = lin.r * lm.x + lin.g * lm.y + lin.b * lm.z;
    engine::Color tint = lum > 0 ? engine::Color(lin.r / lum, lin.g / lum, lin.b / lum, lin.a / lum)
                                 : engine::Color(1, 1, 1, 1);
    float t = GammaToLinear(BloomThreshold);
    knee = t * BloomSoftness;
    // With t = 0.5 and a softness of 0.5 the knee is 0.25 and the vector about (0.5, 0.25, 0.5,
    // 1). The 0.0001 keeps the last value finite, at 10000, when the knee is 0.
    bloomData = {t, t - knee, 2 * knee, 1 / (4 * knee + 0.0001f)};
    rgbm = !render::SystemInfo::SupportsHDR();
    format = rgbm ? render::ImageFormat::RGBA32 : render::ImageFormat::RGBAFloat;

    if (!material || !source) return Graphics::Blit(source, destination);
    if (SetBloomIterations && BloomIterations < 1) {
        engine::Log::Error(Name() + ": BloomIterations must be at least 1, got " +
                           std::to_string(BloomIterations));
        return Graphics::Blit(source, destination);
    }

    const BloomIds& id = Ids();
    render::Material& m = *material;
    // Maps a diffusion of 0 to 1 onto 0.05 to 0.95, so 0.5 gives 0.5; values outside are held at
    // the ends.
    m.SetFloat(id.blurAmount,
               BloomDiffusion >= 0 ? 0.05f + 0.9f * std::min(BloomDiffusion, 1.0f) : 0.05f);
    m.SetColor(id.bloomColor, {tint.r * BloomAmount, tint.g * BloomAmount, tint.b * BloomAmount,
                               tint.a * BloomAmount});
    m.SetVector(id.bloomData, bloomData);
    if (rgbm)
        m.EnableKeyword(kUseRGBM);
    else
        m.DisableKeyword(kUseRGBM);

    const int width = source->Width(), height = source->Height();
    const int n = SetBloomIterations ? BloomIterations : AutoLevelCount(width, height);
    down_.assign(size_t(n), nullptr);
    up_.assign(size_t(n), nullptr);
    // Each level halves the one before, rounded down and never below 1 pixel: 1920 x 1080 starts
    // at 960 x 540, then 480 x 270, 240 x 135, 120 x 67.
    for (int i = 0, w = width, h = height; i < n; ++i) {
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        down_[size_t(i)] = render::RenderImage::GetTemporary(w, h, format);
        up_[size_t(i)] = render::RenderImage::GetTemporary(w, h, format);
    }

    Graphics::Blit(source, down_[0], m, 0);
    for (int i = 0; i + 1 < n; ++i) Graphics::Blit(down_[size_t(i)], down_[size_t(i) + 1], m, 1);
    // With three levels, down 1 is drawn into up 1 with down 2 bound, then down 0 into up 0 with
    // up 1 bound. The first step binds a down level because the smallest level has no up-sampled
    // image.
    for (int j = n - 2; j >= 0; --j) {
        m.SetTexture(id.bloomTex, j == n - 2 ? down_[size_t(n) - 1] : up_[size_t(j) + 1]);
        Graphics::Blit(down_[size_t(j)], up_[size_t(j)], m, 2);
    }
    // With one level no up-sample ran: the combine takes the single down-sampled level.
    m.SetTexture(id.bloomTex, n == 1 ? down_[0] : up_[0]);
    Graphics::Blit(source, destination, m, 3);
    // Unbound before the release, so the material doesn't keep pointing at a temporary that is
    // handed back.
    m.SetTexture(id.bloomTex, nullptr);

    for (int i = 0; i < n; ++i) {
        render::RenderImage::ReleaseTemporary(down_[size_t(i)]);
        render::RenderImage::ReleaseTemporary(up_[size_t(i)]);
    }
    std::fill(down_.begin(), down_.end(), nullptr);
    std::fill(up_.begin(), up_.end(), nullptr);
}

// The template bodies are in this source file, so other files can link only the combinations
// instantiated here; a new alias needs its own line.
template class FastBloomT<LuaHostCopy, FinalStage>;
template class FastBloomT<LuaHostCopy, AfterOpaqueStage>;
template class FastBloomT<StandAloneCopy, FinalStage>;

}  // namespace CasualGame::TamskGShared
