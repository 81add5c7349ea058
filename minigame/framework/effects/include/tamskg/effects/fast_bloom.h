// FastBloom: multi-level bloom of a camera's image through the bloom material's four passes
// (threshold and down-sample, down-sample, up-sample adding "_BloomTex", combine). Level images
// are temporaries taken from the pool and all given back within the image.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "render/camera.h"
#include "render/material.h"
#include "render/render_image.h"
#include "tamskg/copies.h"
#include "tamskg/effects/image_stage.h"

namespace CasualGame::TamskGShared {

template <class Copy, class Stage>
class FastBloomT : public engine::Component, public render::IRenderImageReceiver {
public:
    bool SetBloomIterations = false;
    int32_t BloomIterations = 5;
    float BloomDiffusion = 1;
    engine::Color BloomColor{1, 1, 1, 1};
    float BloomAmount = 1;
    float BloomThreshold = 1;
    float BloomSoftness = 0;
    render::MaterialPtr material;

    float knee = 0;
    render::ImageFormat format = render::ImageFormat::RGBAFloat;
    bool rgbm = false;
    engine::Vector4 bloomData;
    engine::Vector3 lm{0.2126f, 0.7152f, 0.0722f};

    static constexpr const char* kBlurAmount = "_BlurAmount";
    static constexpr const char* kBloomColor = "_BloomColor";
    static constexpr const char* kBloomData = "_BloomData";
    static constexpr const char* kBloomTex = "_BloomTex";
    static constexpr const char* kUseRGBM = "_USE_RGBM";

    static void RegisterType(const char* name);

    void OnRenderImage(const render::RenderImagePtr& source,
                       const render::RenderImagePtr& destination) override;
    bool ImageEffectOpaque() const override { return Stage::kOpaque; }

    // Level count for a screen of w x h without SetBloomIterations: floor(log2(max(w/2, h/2)) - 1)
    // clamped to 1..9.
    static int AutoLevelCount(int width, int height);

private:
    // Kept between images so that a frame makes no new lists.
    std::vector<render::RenderImagePtr> down_, up_;
};

}  // namespace CasualGame::TamskGShared

namespace CasualGame::lib_Vorlane::ImageEffects {
using FastBloom = TamskGShared::FastBloomT<TamskGShared::LuaHostCopy, TamskGShared::FinalStage>;
using FastBloom_Opaque =
    TamskGShared::FastBloomT<TamskGShared::LuaHostCopy, TamskGShared::AfterOpaqueStage>;
}  // namespace CasualGame::lib_Vorlane::ImageEffects

namespace CasualGame::Holvi {
using FastBloom = TamskGShared::FastBloomT<TamskGShared::StandAloneCopy, TamskGShared::FinalStage>;
}  // namespace CasualGame::Holvi
