// FastSSAO for both copies and both stages: material values, the three temporaries and the
// pass order.
#include "tamskg/effects/fast_ssao.h"

#include <algorithm>

#include "engine/scene_object.h"
#include "engine/type_registry.h"
#include "render/graphics.h"

namespace CasualGame::TamskGShared {
namespace {

// Computes the occlusion at full size with pass 0, shrinks it twice with pass 1, and draws the
// source to the destination with pass 2 while the quarter-size image is bound as _BlurTex.
// OnRenderImage sends the settings to the material on each call, so changes show in the next
// image, and the temporaries live only within that call. Without a material or source it falls
// back to a plain blit.
struct SSAOIds {
    int blurTex = render::Shader::PropertyToID("_BlurTex");
    int intensity = render::Shader::PropertyToID("_Intensity");
    int blurAmount = render::Shader::PropertyToID("_BlurAmount");
    int radius = render::Shader::PropertyToID("_Radius");
    int area = render::Shader::PropertyToID("_Area");
};
const SSAOIds& Ids() {
    static const SSAOIds ids;
    return ids;
}

}  // namespace

template <class Copy, class Stage>
void FastSSAOT<Copy, Stage>::RegisterType(const char* name) {
    if (engine::TypeRegistry::Find(name)) return;
    engine::TypeRegistry::Register<FastSSAOT>(name)
        .Field("Intensity", &FastSSAOT::Intensity)
        .Field("BlurAmount", &FastSSAOT::BlurAmount)
        .Field("Radius", &FastSSAOT::Radius)
        .Field("Area", &FastSSAOT::Area)
        .Field("FastMode", &FastSSAOT::FastMode)
        .Field("material", &FastSSAOT::material);
}

template <class Copy, class Stage>
void FastSSAOT<Copy, Stage>::OnCreated() {
    cam = GetComponent<render::Camera>();
    // Assigns the mode, so any other depth-texture mode the camera had is replaced. The Lua-host
    // copy leaves the camera as it is.
    if constexpr (!kIsLuaHost<Copy>)
        if (render::Camera* c = cam.Get()) c->depthTextureMode = render::Depth;
}

template <class Copy, class Stage>
void FastSSAOT<Copy, Stage>::OnRenderImage(const render::RenderImagePtr& source,
                                           const render::RenderImagePtr& destination) {
    using render::Graphics;
    using render::RenderImage;
    if (!material || !source) return Graphics::Blit(source, destination);
    const SSAOIds& id = Ids();
    render::Material& m = *material;
    m.SetFloat(id.intensity, Intensity);
    m.SetFloat(id.blurAmount, BlurAmount);
    // The settings are shifted on the way to the shader: a Radius of 1 arrives as 0.5, and an Area
    // of 0 as 0.1 and not as zero.
    m.SetFloat(id.radius, Radius * 0.5f);
    m.SetFloat(id.area, Area + 0.1f);
    // Set both ways, because a keyword once enabled would stay on the material after FastMode is
    // cleared.
    if (FastMode)
        m.EnableKeyword(kFast);
    else
        m.DisableKeyword(kFast);

    // Screens under 4 pixels keep their quarter image at 1 pixel.
    const int w = source->Width(), h = source->Height();
    const auto format = source->Format();
    // For 1920 x 1080 the three images are 1920 x 1080, 960 x 540 and 480 x 270, all in the
    // source's format.
    auto a = RenderImage::GetTemporary(w, h, format);
    auto b = RenderImage::GetTemporary(std::max(1, w / 2), std::max(1, h / 2), format);
    auto c = RenderImage::GetTemporary(std::max(1, w / 4), std::max(1, h / 4), format);
    Graphics::Blit(source, a, m, 0);
    Graphics::Blit(a, b, m, 1);
    Graphics::Blit(b, c, m, 1);
    // Only the blit into c reads b, so it can go back before the final pass; c has to stay until
    // that pass has drawn.
    RenderImage::ReleaseTemporary(b);
    m.SetTexture(id.blurTex, c);
    Graphics::Blit(source, destination, m, 2);
    m.SetTexture(id.blurTex, nullptr);
    RenderImage::ReleaseTemporary(a);
    RenderImage::ReleaseTemporary(c);
}

template class FastSSAOT<LuaHostCopy, FinalStage>;
template class FastSSAOT<LuaHostCopy, AfterOpaqueStage>;
template class FastSSAOT<StandAloneCopy, FinalStage>;

}  // namespace CasualGame::TamskGShared
