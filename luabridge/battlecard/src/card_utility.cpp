// CardUtility: the shared scratch table, masked-material replacement and placement offsets.
#include "battlecard/card_utility.h"

#include "battlecard/card_settings.h"
#include "battlecard/mesh_reflection.h"
#include "engine/log.h"
#include "engine/scene_object.h"

namespace Skelt::Battle {
namespace {

struct UtilityState {
    std::map<int32_t, render::MaterialPtr> temp;
};

// The function-local static is built on first use. Reset assigns over the same object, so a
// reference returned by temp() still refers to the live map afterwards, now empty.
UtilityState& State() {
    static UtilityState state;
    return state;
}

// A material opts in through its tag; one without the tag falls back to "false" and is left alone.
bool Replaces(const render::Material& m) {
    return m.GetTag(Shader::ReplaceMaskTag, "false") == "true";
}

// Using the ID as both reference and read mask makes an ordinary stencil test compare just the
// ID's own bits: with ID 4, a buffer value of 6 passes because 6 & 4 is 4.
void Mask(render::Material& m, int32_t stencilID) {
    m.SetInt(Shader::Stencil, stencilID);
    m.SetInt(Shader::StencilReadMask, stencilID);
    m.SetInt(Shader::StencilComp, Shader::CompareEqual);
}
void Unmask(render::Material& m) {
    m.SetInt(Shader::Stencil, 1);
    m.SetInt(Shader::StencilReadMask, 255);
    m.SetInt(Shader::StencilComp, Shader::CompareAlways);
}

// A template because handles to Renderer and to MeshRenderer form unrelated vector types, though
// the steps are the same for both.
template <class List>
void SetupRenderers(const List& renderers, int32_t stencilID, int32_t layerMask,
                    std::vector<render::MaterialPtr>& maskedMat) {
    for (const auto& h : renderers) {
        render::Renderer* r = h.Get();
        if (!r) continue;
        const render::MaterialPtr& shared = r->SharedMaterial();
        if (!shared) {
            engine::Log::Warning(r->Name() + ": no material to mask, skipped");
            continue;
        }
        // The tag is read from the shared material, so GetMaterial is not called for renderers
        // that have not opted in.
        if (!Replaces(*shared)) continue;
        render::MaterialPtr own = r->GetMaterial();
        if (InLayerMask(layerMask, r->Owner().Layer()))
            Mask(*own, stencilID);
        else
            Unmask(*own);
        // Both masked and unmasked materials are appended. The caller's list is not cleared first,
        // so earlier entries stay in it.
        maskedMat.push_back(own);
    }
}

// P(X): the x and y of space's world-to-local matrix applied to X.
engine::Vector2 P(const engine::Transform& space, engine::Vector3 world) {
    engine::Vector3 p = space.WorldToLocalMatrix().MultiplyPoint(world);
    return {p.x, p.y};
}

}  // namespace

std::map<int32_t, render::MaterialPtr>& CardUtility::temp() {
    return State().temp;
}

void CardUtility::Reset() {
    State() = UtilityState{};
}

// Sprite meshes are reached through reflection, and their materials are swapped rather than
// edited. At most two copies are made per call, one for objects inside the layer mask and one for
// those outside. If the reflected type or a property is unavailable, the accessor throws
// MeshReflectionError out of this loop.
void CardUtility::SetupStencil(const std::vector<engine::ComponentHandle>& spriteMeshes,
                               int32_t stencilID, int32_t layerMask,
                               std::vector<render::MaterialPtr>& maskedMat) {
    render::MaterialPtr masked, clear;
    for (const auto& h : spriteMeshes) {
        engine::Component* c = h.Get();
        if (!c) continue;
        render::MaterialPtr shared = SpriteMeshInstanceReflection::GetSharedMaterial(*c);
        if (!shared) {
            engine::Log::Warning(c->Name() + ": no material to mask, skipped");
            continue;
        }
        if (!Replaces(*shared)) continue;
        if (InLayerMask(layerMask, c->Owner().Layer())) {
            // The copy is made when the first matching mesh turns up and then serves the later
            // ones too, so its other properties come from that first mesh's material. Writing to a
            // copy leaves the source material's stencil values alone.
            if (!masked) {
                masked = std::make_shared<render::Material>(*shared);
                Mask(*masked, stencilID);
                masked->SetFloat(Shader::Grayness, 0);
                // Appended inside the creation branch, so the list receives the shared copy once
                // however many meshes use it.
                maskedMat.push_back(masked);
            }
            SpriteMeshInstanceReflection::SetSharedMaterial(*c, masked);
        } else {
            if (!clear) {
                clear = std::make_shared<render::Material>(*shared);
                Unmask(*clear);
                clear->SetFloat(Shader::Grayness, 0);
            }
            SpriteMeshInstanceReflection::SetSharedMaterial(*c, clear);
        }
    }
}

void CardUtility::SetupStencil(const std::vector<engine::Handle<render::Renderer>>& renderers,
                               int32_t stencilID, int32_t layerMask,
                               std::vector<render::MaterialPtr>& maskedMat) {
    SetupRenderers(renderers, stencilID, layerMask, maskedMat);
}

void CardUtility::SetupStencil(const std::vector<engine::Handle<render::MeshRenderer>>& renderers,
                               int32_t stencilID, int32_t layerMask,
                               std::vector<render::MaterialPtr>& maskedMat) {
    SetupRenderers(renderers, stencilID, layerMask, maskedMat);
}

engine::Vector2 CardUtility::GetOffsetUpperRight(const engine::Bounds& box,
                                                 const CardConfig& config, float s,
                                                 const engine::Transform& space) {
    // A card-local point q lands at position + q * s, so the position is the target corner minus
    // the scaled card corner. With the target corner at 3, card centre 0, width 2 and s = 3, x is
    // 3 - 1 * 3 = 0.
    return P(space, box.Max()) - (config.center + config.size * 0.5f) * s;
}

engine::Vector2 CardUtility::GetOffsetLowerLeft(const engine::Bounds& box, const CardConfig& config,
                                                float s, const engine::Transform& space) {
    return P(space, box.Min()) - (config.center - config.size * 0.5f) * s;
}

engine::Vector2 CardUtility::GetOffsetMiddleCenter(const engine::Bounds& box,
                                                   const CardConfig& config, float s,
                                                   const engine::Transform& space) {
    return P(space, box.center) - config.center * s;
}

engine::Vector2 CardUtility::GetOffsetHeadCenter(const engine::Bounds& box,
                                                 const CardConfig& config, float s,
                                                 const engine::Transform& space) {
    // Puts the card's anchor, rather than its centre, on the middle of the box.
    return P(space, box.center) - config.anchor * s;
}

engine::Vector2 CardUtility::GetOffsetHeadCenterFixed(const engine::Bounds& box,
                                                      const CardConfig& config, float s,
                                                      const engine::Transform& space) {
    engine::Vector2 h = GetOffsetHeadCenter(box, config, s, space);
    engine::Vector2 u = GetOffsetUpperRight(box, config, s, space);
    engine::Vector2 l = GetOffsetLowerLeft(box, config, s, space);
    // When the scaled card is at least as large as the box, u <= l and h is clamped between them,
    // so neither card edge moves inside the box. For a box from -1 to 1 and a card of width 6
    // centred on 0, u is -2 and l is 2; an anchor at 2.5 gives h = -2.5, which becomes -2. For a
    // smaller card u > l, and the result is one of the two edge positions: u when h < u, otherwise
    // l.
    auto fix = [](float h, float u, float l) { return h < u ? u : (h > l ? l : h); };
    return {fix(h.x, u.x, l.x), fix(h.y, u.y, l.y)};
}

}  // namespace Skelt::Battle
