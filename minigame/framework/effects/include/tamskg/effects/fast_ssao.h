// FastSSAO: screen-space ambient occlusion through the occlusion material (occlusion at screen
// size, blurred at a half and a quarter, then applied). The stand-alone copy also switches its
// camera's depth texture on when created.
#pragma once

#include "engine/component.h"
#include "engine/handle.h"
#include "render/camera.h"
#include "render/material.h"
#include "tamskg/copies.h"
#include "tamskg/effects/image_stage.h"

namespace CasualGame::TamskGShared {

template <class Copy, class Stage>
class FastSSAOT : public engine::Component, public render::IRenderImageReceiver {
public:
    float Intensity = 1;
    float BlurAmount = 1;
    float Radius = 1;
    float Area = 1;
    bool FastMode = false;
    render::MaterialPtr material;
    engine::Handle<render::Camera> cam;

    static constexpr const char* kBlurTex = "_BlurTex";
    static constexpr const char* kIntensity = "_Intensity";
    static constexpr const char* kBlurAmount = "_BlurAmount";
    static constexpr const char* kRadius = "_Radius";
    static constexpr const char* kArea = "_Area";
    static constexpr const char* kFast = "FAST";

    static void RegisterType(const char* name);

    void OnRenderImage(const render::RenderImagePtr& source,
                       const render::RenderImagePtr& destination) override;
    bool ImageEffectOpaque() const override { return Stage::kOpaque; }

protected:
    void OnCreated() override;
};

}  // namespace CasualGame::TamskGShared

namespace CasualGame::lib_Vorlane::ImageEffects {
using FastSSAO = TamskGShared::FastSSAOT<TamskGShared::LuaHostCopy, TamskGShared::AfterOpaqueStage>;
using FastSSAOO_Transparent =
    TamskGShared::FastSSAOT<TamskGShared::LuaHostCopy, TamskGShared::FinalStage>;
}  // namespace CasualGame::lib_Vorlane::ImageEffects

namespace CasualGame::Holvi {
using FastSSAO = TamskGShared::FastSSAOT<TamskGShared::StandAloneCopy, TamskGShared::FinalStage>;
}  // namespace CasualGame::Holvi
