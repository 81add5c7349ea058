// CardUtility: the scratch table shared by every card's sprite-mesh material pass, the masked
// material replacement for the host's masks, and the placement offsets of a card in a box.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "battlecard/card_config.h"
#include "engine/bounds.h"
#include "engine/component.h"
#include "engine/transform.h"
#include "render/material.h"
#include "render/renderer.h"

namespace Skelt::Battle {

class CardUtility {
public:
    // Object layer to material; reused (emptied first) by every sprite-mesh instancing pass.
    static std::map<int32_t, render::MaterialPtr>& temp();

    // Masked-material replacement. Only parts whose shared material carries the tag
    // "ReplaceMask" = "true" are touched; a part without shared material is skipped with a
    // warning. Sprite meshes share at most one masked copy (appended to maskedMat) and one clear
    // copy per call; renderers take their own material instance, always appended.
    static void SetupStencil(const std::vector<engine::ComponentHandle>& spriteMeshes,
                             int32_t stencilID, int32_t layerMask,
                             std::vector<render::MaterialPtr>& maskedMat);
    static void SetupStencil(const std::vector<engine::Handle<render::Renderer>>& renderers,
                             int32_t stencilID, int32_t layerMask,
                             std::vector<render::MaterialPtr>& maskedMat);
    static void SetupStencil(const std::vector<engine::Handle<render::MeshRenderer>>& renderers,
                             int32_t stencilID, int32_t layerMask,
                             std::vector<render::MaterialPtr>& maskedMat);

    // Local position (in space's coordinates) at which the card's root must stand so that the
    // named point of its box, scaled by s, falls on the named point of box.
    static engine::Vector2 GetOffsetUpperRight(const engine::Bounds& box, const CardConfig& config,
                                               float s, const engine::Transform& space);
    static engine::Vector2 GetOffsetLowerLeft(const engine::Bounds& box, const CardConfig& config,
                                              float s, const engine::Transform& space);
    static engine::Vector2 GetOffsetMiddleCenter(const engine::Bounds& box,
                                                 const CardConfig& config, float s,
                                                 const engine::Transform& space);
    static engine::Vector2 GetOffsetHeadCenter(const engine::Bounds& box, const CardConfig& config,
                                               float s, const engine::Transform& space);
    // The head-centre offset clamped per axis between the upper-right and lower-left offsets
    // (the upper-right test first).
    static engine::Vector2 GetOffsetHeadCenterFixed(const engine::Bounds& box,
                                                    const CardConfig& config, float s,
                                                    const engine::Transform& space);

    // Empties temp (tests).
    static void Reset();
};

// Layer masks: bit (layer modulo 32).
inline bool InLayerMask(int32_t mask, int layer) {
    return (uint32_t(mask) >> (uint32_t(layer) % 32u)) & 1u;
}

}  // namespace Skelt::Battle
