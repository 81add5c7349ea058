// Test fixture of the battle card: a fake host assembly declaring the skinning package's two
// types, fake components of them, and a card built in code on object layers 0, 5 and
// "BattleActorModelBg" with every kind of part.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "animation/animator.h"
#include "battlecard/card.h"
#include "battlecard/card_config.h"
#include "battlecard/card_settings.h"
#include "battlecard/card_utility.h"
#include "battlecard/mesh_reflection.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "engine/type_registry.h"
#include "hotupdate/host_reflection.h"
#include "luabridge/ref_hot_util.h"
#include "render/particle_system.h"
#include "render/render_types.h"
#include "render/renderer.h"

namespace cardtest {

using engine::Color;
using engine::ObjectHandle;
using render::MaterialPtr;

// The skinning package's components as the host would declare them.
struct FakeSpriteMesh : engine::Component {
    // Field types matter as well as names: the reflection code expects an asset reference, two
    // ints, a colour and a bool, and rejects a property of another kind.
    MaterialPtr sharedMaterial;
    int sortingOrder = 0;
    int sortingLayerID = 0;
    Color color = Color::White();
    bool combined = false;
};
struct FakeCombiner : engine::Component {
    int sortingOrder = 0;
    int sortingLayerID = 0;
};
// A sprite mesh type without "color".
struct FakeColourlessMesh : engine::Component {
    MaterialPtr sharedMaterial;
    int sortingOrder = 0;
    int sortingLayerID = 0;
    bool combined = false;
};

constexpr int kBgLayer = 9;
// -1 has all 32 bits set, so as a layer mask it includes every layer.
constexpr int32_t kAll = -1;
inline int32_t Bit(int layer) {
    // Shifting an unsigned 1 keeps layer 31 well defined, where a signed shift would reach the
    // sign bit. Bit(9) is 512; the layer must be between 0 and 31.
    return int32_t(1u << layer);
}

inline void RegisterFakeTypes() {
    using engine::TypeRegistry;
    // The registered name must equal the one added to the fake "Game" assembly in the fixture,
    // because the lookup needs the type in both places.
    TypeRegistry::Register<FakeSpriteMesh>("Skinning2D.SpriteMeshInstance")
        .Field("sharedMaterial", &FakeSpriteMesh::sharedMaterial)
        .Field("sortingOrder", &FakeSpriteMesh::sortingOrder)
        .Field("sortingLayerID", &FakeSpriteMesh::sortingLayerID)
        .Field("color", &FakeSpriteMesh::color)
        .Field("combined", &FakeSpriteMesh::combined);
    TypeRegistry::Register<FakeCombiner>("Skinning2D.SkinnedMeshCombiner")
        .Field("sortingOrder", &FakeCombiner::sortingOrder)
        .Field("sortingLayerID", &FakeCombiner::sortingLayerID);
    // With this type configured as the sprite mesh, the type itself resolves but the search stops
    // at "color". IsInstance can then succeed while each property access throws.
    TypeRegistry::Register<FakeColourlessMesh>("Other.SpriteMeshInstance")
        .Field("sharedMaterial", &FakeColourlessMesh::sharedMaterial)
        .Field("sortingOrder", &FakeColourlessMesh::sortingOrder)
        .Field("sortingLayerID", &FakeColourlessMesh::sortingLayerID)
        .Field("combined", &FakeColourlessMesh::combined);
    render::RegisterTypes();
    Skelt::Battle::Card::RegisterType();
}

// Materials the parts share, as the assets would.
struct SharedMaterials {
    MaterialPtr sprite_mesh, mesh, particle, sprite, skinned, masked_mesh;
    SharedMaterials() {
        auto make = [](const char* name, bool replace) {
            auto m = std::make_shared<render::Material>(render::Shader::Find("Battle/Card"), name);
            m->SetFloat("_UseDissolve", 0);
            m->SetFloat("_EnableGray", 0);
            m->SetColor("_Color", Color(0.5f, 0.5f, 0.5f, 1));
            // Only materials tagged here are picked up by SetupStencil: the sprite mesh material
            // and the weapon's. The others let tests see that untagged parts stay untouched.
            if (replace) m->SetOverrideTag("ReplaceMask", "true");
            return m;
        };
        sprite_mesh = make("spriteMesh", true);
        mesh = make("mesh", false);
        particle = make("particle", false);
        sprite = make("sprite", false);
        skinned = make("skinned", false);
        masked_mesh = make("maskedMesh", true);
    }
};

// The parts of one built card.
struct BuiltCard {
    ObjectHandle root, body, arm, fx, weapon, cloak, shadow, backdrop, combined;
    engine::Handle<FakeSpriteMesh> bodyMesh, armMesh;
    engine::Handle<FakeCombiner> combiner;
    engine::Handle<animation::Animator> animator;
    engine::Handle<Skelt::Battle::Card> card;
    // Both operators dereference the card handle, so a BuiltCard can be used like a pointer to its
    // Card.
    Skelt::Battle::Card& operator*() const { return *card; }
    Skelt::Battle::Card* operator->() const { return card.Get(); }
};

struct BuildOptions {
    bool offline = false;
    // Moving the arm to another layer lets one of the two sprite meshes fall outside a layer mask
    // while the body stays inside.
    int arm_layer = 0;
    bool config = true;
};

// root (layer 0, Animator)
//   body  (0)  sprite mesh + the mesh renderer it draws through
//   arm   (0)  sprite mesh + mesh renderer
//   fx    (5)  particle system + its renderer
//   weapon(5)  mesh renderer alone
//   cloak (5)  skinned mesh renderer
//   shadow(5)  sprite renderer
//   backdrop (BattleActorModelBg) sprite renderer
//   combined (0) mesh combiner
inline BuiltCard BuildCard(const SharedMaterials& m, BuildOptions opt = {}, int base_order = 0) {
    BuiltCard b;
    // Adding as unsigned lets a base order near the int limits wrap instead of overflowing a
    // signed int: a base of 2147483647 plus 3 becomes -2147483646. Negative offsets work the same
    // way, so 10 plus -2 gives 8.
    auto at = [base_order](int order) { return int(uint32_t(base_order) + uint32_t(order)); };
    b.root = engine::SceneObject::Create("Actor");
    // The root stays inactive while parts are added, so the card is activated only once, with its
    // whole hierarchy and options in place.
    b.root->SetActive(false);
    auto child = [&](const char* name, int layer) {
        ObjectHandle o = engine::SceneObject::Create(name);
        o->SetParent(b.root);
        o->SetLayer(layer);
        return o;
    };
    // The auto parameter accepts a handle to any renderer type; material and base-shifted order
    // are set the same way for each.
    auto renderer = [&](auto handle, const MaterialPtr& mat, int order) {
        handle->SetSharedMaterial(mat);
        handle->SetSortingOrder(at(order));
        return handle;
    };
    b.animator = b.root->AddComponent<animation::Animator>();
    b.body = child("body", 0);
    b.bodyMesh = b.body->AddComponent<FakeSpriteMesh>();
    b.bodyMesh->sharedMaterial = m.sprite_mesh;
    b.bodyMesh->sortingOrder = at(3);
    // This renderer gets order 100 while the sprite mesh beside it gets 3, so a test can tell
    // which of the two orders was read or changed.
    renderer(b.body->AddComponent<render::MeshRenderer>(), m.mesh, 100);
    b.arm = child("arm", opt.arm_layer);
    // The arm adds its mesh renderer before its sprite mesh, the reverse of the body, so both
    // component orders are covered.
    renderer(b.arm->AddComponent<render::MeshRenderer>(), m.mesh, 100);
    b.armMesh = b.arm->AddComponent<FakeSpriteMesh>();
    b.armMesh->sharedMaterial = m.sprite_mesh;
    b.armMesh->sortingOrder = at(4);
    b.fx = child("fx", 5);
    b.fx->AddComponent<render::ParticleSystem>();
    renderer(b.fx->AddComponent<render::ParticleSystemRenderer>(), m.particle, 7);
    b.weapon = child("weapon", 5);
    // The only part with a negative offset, and so the lowest order in the card unless the base
    // makes the sums wrap.
    renderer(b.weapon->AddComponent<render::MeshRenderer>(), m.masked_mesh, -2);
    b.cloak = child("cloak", 5);
    renderer(b.cloak->AddComponent<render::SkinnedMeshRenderer>(), m.skinned, 9);
    b.shadow = child("shadow", 5);
    renderer(b.shadow->AddComponent<render::SpriteRenderer>(), m.sprite, 1);
    b.backdrop = child("backdrop", kBgLayer);
    renderer(b.backdrop->AddComponent<render::SpriteRenderer>(), m.sprite, 0);
    b.combined = child("combined", 0);
    b.combiner = b.combined->AddComponent<FakeCombiner>();
    b.combiner->sortingOrder = at(50);

    if (opt.config) b.root->AddComponent<Skelt::Battle::CardConfig>();
    b.card = b.root->GetComponent<Skelt::Battle::Card>();
    // Adding a CardConfig already creates a Card on the root, so this one is added only when the
    // config option is off. That gives tests a card without a config.
    if (!b.card) b.card = b.root->AddComponent<Skelt::Battle::Card>();
    // Set before the root is activated, so code that runs on activation sees the chosen value.
    b.card->isOffline = opt.offline;
    b.root->SetActive(true);
    return b;
}

class CardFixture : public ::testing::Test {
protected:
    // The members are built before this body runs, so the engine fixture already exists when types
    // are registered. Settings, cached lookups, the scratch table and the host assemblies are then
    // reset so that no test sees another's state.
    CardFixture() {
        RegisterFakeTypes();
        Skelt::Battle::CardSettings::Reset();
        Skelt::Battle::SpriteMeshInstanceReflection::Reset();
        Skelt::Battle::CardUtility::Reset();
        RefHot::RefHotUtil::Reset();
        hotupdate::HostReflection::Reset();
        // Assemblies are added after the reset, which would otherwise discard them. All three type
        // names are declared, so a test can switch the configured type without touching the host.
        auto& game = hotupdate::HostReflection::Instance().AddAssembly("Game");
        game.AddType("Skinning2D.SpriteMeshInstance");
        game.AddType("Skinning2D.SkinnedMeshCombiner");
        game.AddType("Other.SpriteMeshInstance");
        engine::Layers::SetLayerName(kBgLayer, "BattleActorModelBg");
    }
    ~CardFixture() override {
        // Cached type and property pointers are dropped before the engine member is destroyed,
        // since a destructor's body runs ahead of its members' destruction.
        Skelt::Battle::SpriteMeshInstanceReflection::Reset();
        hotupdate::HostReflection::Reset();
    }

    // Declared before the materials so that it is constructed first and destroyed last; the
    // materials look up their shader while being built.
    engine::testing::EngineFixture engine_;
    SharedMaterials mats_;
};

}  // namespace cardtest
