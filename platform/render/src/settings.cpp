// Render and quality settings, quality levels, the HDR switch, and the registration of the
// render component types.
#include "render/settings.h"

#include "engine/type_registry.h"
#include "render/camera.h"
#include "render/light.h"
#include "render/mesh.h"
#include "render/particle_system.h"
#include "render/render_types.h"
#include "render/renderer.h"
#include "render_state.h"

namespace render {
namespace {

// Serves the render settings, the quality settings with their level presets, and the HDR flag from
// the module state, and registers the render component types. Accessors call EnsureHooked so that
// the state is tied to the engine's reset. Quality values are filled from the current level on
// first access or when a level is set, and callers then edit them in place. The position of a name
// in this list is its level index.
const std::vector<std::string> kLevels = {"Very Low", "Low",       "Medium",
                                          "High",     "Very High", "Ultra"};

QualitySettings LevelDefaults(int level) {
    QualitySettings q;
    // Levels 0 to 5 give 0, 0, 3, 4, 4 and 4 lights.
    q.pixelLightCount = level < 2 ? 0 : level < 4 ? 1 + level : 4;
    q.shadows = level < 2   ? ShadowQuality::Disable
                : level < 4 ? ShadowQuality::HardOnly
                            : ShadowQuality::All;
    // Levels 2 to 5 map to enum values 0 to 3; the lower clamp keeps levels 0 and 1 from going
    // negative.
    q.shadowResolution = ShadowResolution(std::min(3, std::max(0, level - 2)));
    q.shadowDistance = level < 2 ? 15.0f : level < 4 ? 40.0f : 150.0f;
    q.antiAliasing = level < 4 ? 0 : level == 4 ? 2 : 4;
    q.masterTextureLimit = level == 0 ? 1 : 0;
    q.vSyncCount = level < 2 ? 0 : 1;
    q.lodBias = level < 2 ? 0.3f : level < 4 ? 0.7f : level == 4 ? 1.5f : 2.0f;
    return q;
}

}  // namespace

RenderSettings& RenderSettings::Current() {
    detail::EnsureHooked();
    return detail::State().render_settings;
}

QualitySettings& QualitySettings::Current() {
    auto& s = detail::State();
    detail::EnsureHooked();
    // Filled once per reset. Without the flag each call would overwrite what callers changed
    // through the returned reference.
    if (!s.quality_set) {
        s.quality_set = true;
        s.quality = LevelDefaults(s.quality_level);
    }
    return s.quality;
}

const std::vector<std::string>& QualitySettings::Names() {
    return kLevels;
}

int QualitySettings::GetQualityLevel() {
    detail::EnsureHooked();
    return detail::State().quality_level;
}

void QualitySettings::SetQualityLevel(int index) {
    // An index outside the names is ignored and the current level stays.
    if (index < 0 || index >= int(kLevels.size())) return;
    detail::EnsureHooked();
    auto& s = detail::State();
    s.quality_level = index;
    // Replaces the whole record, so single values edited earlier are lost, even when the same
    // level is set again.
    s.quality = LevelDefaults(index);
    s.quality_set = true;
}

// Reports the stored flag, true until SetSupportsHDR changes it; no hardware is queried.
bool SystemInfo::SupportsHDR() {
    detail::EnsureHooked();
    return detail::State().hdr_supported;
}

void SystemInfo::SetSupportsHDR(bool supported) {
    detail::EnsureHooked();
    detail::State().hdr_supported = supported;
}

void RegisterTypes() {
    Camera::RegisterType();
    Renderer::RegisterTypes();
    // Guards the types registered below, so a repeated call does not register them twice.
    if (engine::TypeRegistry::Find("Light")) return;
    engine::TypeRegistry::Register<Light>("Light")
        .Field("m_Color", &Light::color)
        .Field("m_Intensity", &Light::intensity)
        .Field("m_Range", &Light::range)
        .Field("m_SpotAngle", &Light::spotAngle)
        .Field("m_CullingMask", &Light::cullingMask);
    engine::TypeRegistry::Register<MeshFilter>("MeshFilter")
        .Field("m_Mesh", &MeshFilter::sharedMesh);
    engine::TypeRegistry::Register<ParticleSystem>("ParticleSystem");
}

}  // namespace render
