// OutlineImageEffect: edges from depth and normals after opaque geometry; the thickness may
// scale with the screen height (1280 pixels as the reference).
#pragma once

#include "engine/component.h"
#include "engine/handle.h"
#include "render/camera.h"
#include "render/material.h"

namespace CasualGame::lib_Vorlane::ImageEffects {

class OutlineImageEffect : public engine::Component, public render::IRenderImageReceiver {
public:
    engine::Color edgeColor = engine::Color::White();
    engine::Color edgeNormalColor = engine::Color::White();
    bool iScaleWithResolusion = true;
    float thickness = 1;
    float thickness2 = 1;
    bool useDepth = true;
    bool useNormals = false;
    float minDepthThreshold = 0;
    float maxDepthThreshold = 0.25f;
    float minNormalsThreshold = 0;
    float maxNormalsThreshold = 0.25f;
    render::MaterialPtr material;
    engine::Handle<render::Camera> _camera;

    static void RegisterType();
    // The editor's call after a setting changed.
    void OnValidate();
    void OnRenderImage(const render::RenderImagePtr& source,
                       const render::RenderImagePtr& destination) override;
    bool ImageEffectOpaque() const override { return true; }

protected:
    void Start() override;

private:
    void UpdateMaterial();
};

}  // namespace CasualGame::lib_Vorlane::ImageEffects
