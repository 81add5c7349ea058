// Card: the display model of a battle actor. When created it collects the hierarchy's sprite
// meshes, sprites, particle systems, mesh and skinned mesh renderers and mesh combiners, and
// gives the card its own copies of their materials (grouped by object layer), so that per-card
// effects never reach another card sharing the same assets. The host's battle code then drives
// sorting, visibility, stencil masking, colour, grayness, dissolve, keywords, resets and the
// avatar chain through it, and places it into frames (SetupTransform). Main thread only.
//
// Layer masks hold one bit per object layer 0..31. Sorting orders wrap in 32-bit two's
// complement when offsets push them past the range.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "animation/animator.h"
#include "battlecard/card_config.h"
#include "engine/bounds.h"
#include "engine/component.h"
#include "engine/math.h"
#include "render/material.h"
#include "render/particle_system.h"
#include "render/renderer.h"

namespace Skelt::Battle {

enum CardResetting : int32_t {
    AnimationSpeed = 1,
    CardColor = 2,
    CardDisslove = 4,
    Grayness = 8,
    SortingLayer = 16,
};

class Card : public engine::Component {
public:
    std::vector<engine::ComponentHandle> spriteMeshes;
    std::vector<engine::Handle<render::ParticleSystem>> particleSystems;
    std::vector<engine::Handle<render::Renderer>> particles;  // same order as particleSystems
    std::vector<engine::Handle<render::SpriteRenderer>> sprites;
    std::vector<engine::Handle<render::MeshRenderer>> meshes;
    std::vector<engine::Handle<render::SkinnedMeshRenderer>> skinnedMeshes;
    engine::Handle<CardConfig> config;
    engine::Handle<animation::Animator> animator;
    std::vector<engine::ComponentHandle> combiners;
    std::map<int32_t, std::vector<render::MaterialPtr>> materials;  // by object layer
    bool isOffline = false;
    int32_t sortingOffset = 0;
    engine::Handle<Card> avatar;
    int32_t resetFlag = 0;

    static void RegisterType();

    // Collects the parts and instances their materials (runs when the component is created).
    void Initialize();
    // Destroys the card's material copies (runs when the component is destroyed).
    void Clear();

    // max - min + 1 over the card's renderers, wrapping; 2 for a card without renderers.
    int32_t GetSortingOrderRange() const;
    void GetSortingOrderRange(int32_t& min, int32_t& max) const;
    void SetupSortingOrderOffset(int32_t offset);
    void RevertSortingOrderOffset();
    void SetupSortingLayerID(int32_t layerID);
    void SetupSortingLayerName(const std::string& layerName);

    void SetupStencil(int32_t stencilID, int32_t layerMask);
    void SetupLayer(int32_t layerMask);
    void SetLayerActive(bool active, int32_t layerMask);
    void SetBackgroudActive(bool enable);

    void SetGrayness(float grayness);
    void SetSpriteColor(engine::Color color, int32_t layerMask);
    void SetSpriteAlpha(float alpha, int32_t layerMask);
    void SetDissolve(float amount);
    void SetDissolveSeed(engine::Vector4 seed);
    void EnableKeyword(const std::string& keyword, const std::string& uniform);
    void DisableKeyword(const std::string& keyword, const std::string& uniform);

    void MarkResetting(CardResetting r);
    void MarkResetting(int32_t r);
    void Reset();
    void ResetSortingLayer();

    // The last card of the avatar chain (this card without avatar). A chain that comes back
    // to a card already passed ends there, with an error logged.
    Card* GetAvatarCard();

    // Placement: fits the card into bounds (world space) under space by config's rule.
    void SetupTransform(const engine::Bounds& bounds, engine::ObjectHandle space);
    // A card-local 2D point in space's local coordinates, or in world ones when space is none.
    engine::Vector3 LocalToSpace(engine::Vector2 point, engine::ObjectHandle space) const;
    engine::Vector3 GetShifaPoint(engine::ObjectHandle space) const;
    engine::Vector3 GetShoujiPoint(engine::ObjectHandle space) const;
    engine::Vector2 GetAnchorPoint(engine::ObjectHandle space) const;

    // The editor's wire box of the card (world centre and size); none without a config.
    struct WireBox {
        engine::Vector3 center;
        engine::Vector3 size;
    };
    static constexpr engine::Color kWireBoxColor{1, 0.92156863f, 0.015686275f, 1};
    std::optional<WireBox> GetWireBox() const;

protected:
    void OnCreated() override;
    void OnDestroyed() override;

private:
    void AddMaterial(int32_t layer, render::MaterialPtr material);
    void InstanceRenderers(const std::vector<render::Renderer*>& renderers);
    template <class F>
    void ForEachSortable(F&& f);
    template <class F>
    void ForEachPart(F&& f);
    const engine::Transform& PlacementTransform() const;
};

}  // namespace Skelt::Battle
