// Rendering for scripts: renderers, the skinned mesh renderer and lights.
#include "export_groups.h"
#include "render/light.h"
#include "render/renderer.h"

namespace Lua {

// Publishes renderers and lights to scripts through the registry passed in, with Renderer
// registered before the SkinnedMeshRenderer that names it as its base.
void RegisterRenderExports(BindingRegistry& registry) {
    using namespace render;
    registry.Class<Renderer>("Render.Renderer")
        .Base<engine::Component>()
        .Property("sortingLayerID", &Renderer::SortingLayerID);
    registry.Class<SkinnedMeshRenderer>("Render.SkinnedMeshRenderer").Base<Renderer>();
    // Light's values are bound straight to data members, while Renderer's sortingLayerID goes
    // through an accessor function.
    registry.Class<Light>("Render.Light")
        .Base<engine::Component>()
        .Field("color", &Light::color)
        .Field("intensity", &Light::intensity)
        .Field("range", &Light::range)
        .Field("spotAngle", &Light::spotAngle)
        .Field("shadowStrength", &Light::shadowStrength)
        .Field("cullingMask", &Light::cullingMask);
    RegisterOpaque<5>(registry);  // shader variants
}

}  // namespace Lua
