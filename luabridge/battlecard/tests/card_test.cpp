// Card: collection, material copies kept per card, sorting, visibility, stencil, colour,
// material effects, resets, the avatar chain and the reflection facades.
#include <gtest/gtest.h>

#include <limits>

#include "card_fixture.h"
#include "engine/log.h"

namespace cardtest {
namespace {

using Skelt::Battle::CardUtility;

template <class List>
std::vector<std::string> Names(const List& list) {
    std::vector<std::string> out;
    for (const auto& h : list) out.push_back(h ? h->Name() : "<none>");
    return out;
}

using Strings = std::vector<std::string>;

class Card : public CardFixture {};

// body and arm carry a sprite mesh as well as a mesh renderer. Without offline they are listed
// under spriteMeshes alone; with it they also appear in meshes, ahead of weapon, and the skinned
// cloak is collected too. The other lists must come out the same in both cases.
TEST_F(Card, CollectsPartsByKindWithAndWithoutOffline) {
    struct Case {
        bool offline;
        Strings meshes, skinned;
    };
    for (const Case& c :
         {Case{false, {"weapon"}, {}}, Case{true, {"body", "arm", "weapon"}, {"cloak"}}}) {
        SCOPED_TRACE(c.offline);
        BuiltCard b = BuildCard(mats_, {.offline = c.offline});
        EXPECT_EQ(Names(b->spriteMeshes), (Strings{"body", "arm"}));
        EXPECT_EQ(Names(b->sprites), (Strings{"shadow", "backdrop"}));
        EXPECT_EQ(Names(b->particleSystems), (Strings{"fx"}));
        EXPECT_EQ(Names(b->particles), (Strings{"fx"}));
        EXPECT_EQ(Names(b->meshes), c.meshes);
        EXPECT_EQ(Names(b->skinnedMeshes), c.skinned);
        EXPECT_EQ(Names(b->combiners), (Strings{"combined"}));
        EXPECT_EQ(b->animator, b.animator);
        EXPECT_EQ(b->config, b.root->GetComponent<Skelt::Battle::CardConfig>());
    }
}

TEST_F(Card, WarnsWithoutConfigAndStillCollects) {
    // Capturing has to begin before the card is built, because the warning comes out during the
    // build.
    engine::LogCapture log;
    BuiltCard b = BuildCard(mats_, {.config = false});
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Actor has no CardConfig."));
    EXPECT_EQ(b->spriteMeshes.size(), 2u);
}

TEST_F(Card, SpriteMeshesShareOneCopyPerLayer) {
    for (int arm_layer : {0, 5}) {
        SCOPED_TRACE(arm_layer);
        BuiltCard b = BuildCard(mats_, {.arm_layer = arm_layer});
        EXPECT_NE(b.bodyMesh->sharedMaterial, mats_.sprite_mesh);
        // With arm_layer 0 both parts sit in one layer and must hold the same copy. With 5, arm
        // needs a copy of its own, or an effect masked to one layer would leak into the other.
        EXPECT_EQ(b.bodyMesh->sharedMaterial == b.armMesh->sharedMaterial, arm_layer == 0);
        EXPECT_EQ(b->materials.at(0).front(), b.bodyMesh->sharedMaterial);
    }
}

TEST_F(Card, CopiesAreThisCardsOwnAndClearDestroysThem) {
    BuiltCard first = BuildCard(mats_);
    BuiltCard second = BuildCard(mats_);
    // One copy per sprite-mesh layer plus one per collected renderer with a material.
    size_t copies = 0;
    for (auto& [layer, list] : first->materials) copies += list.size();
    EXPECT_EQ(copies, 1u + 1 + 1 + 2);  // sprite meshes; particle; weapon; two sprites
    // count on a map is 0 or 1, so this checks that the backdrop's copy is filed under the
    // background layer, not how many copies are there.
    EXPECT_EQ(first->materials.count(kBgLayer), 1u);

    first->SetGrayness(0.5f);
    first->SetDissolve(0.25f);
    first->SetSpriteColor(Color(1, 0, 0, 1), kAll);
    for (auto& [layer, list] : second->materials)
        for (auto& m : list) {
            EXPECT_EQ(m->GetFloat("_Grayness"), 0);
            EXPECT_EQ(m->GetFloat("_SliceAmount"), 0);
        }
    for (const MaterialPtr& shared :
         {mats_.sprite_mesh, mats_.mesh, mats_.particle, mats_.sprite, mats_.masked_mesh}) {
        EXPECT_EQ(shared->GetFloat("_Grayness"), 0) << shared->Name();
        // Half grey is the colour the shared materials start with. Red here would mean that the
        // tint was written to an asset other cards use.
        EXPECT_EQ(shared->GetColor("_Color"), Color(0.5f, 0.5f, 0.5f, 1)) << shared->Name();
    }
    EXPECT_EQ(second.bodyMesh->color, Color::White());
    EXPECT_NE(first.bodyMesh->sharedMaterial, second.bodyMesh->sharedMaterial);

    // Taken before the card goes, since its own map cannot be read afterwards.
    std::vector<MaterialPtr> owned;
    for (auto& [layer, list] : first->materials)
        owned.insert(owned.end(), list.begin(), list.end());
    // Destroys the card component but not its scene object, so the copies have to be released by
    // the card's own teardown, not by its parts going away.
    engine::DestroyImmediate(engine::ComponentHandle(first.card));
    for (auto& m : owned) EXPECT_TRUE(m->IsDestroyed()) << m->Name();
    for (auto& [layer, list] : second->materials)
        for (auto& m : list) EXPECT_FALSE(m->IsDestroyed());
}

TEST_F(Card, SortingRangeOffsetsAndLayers) {
    BuiltCard b = BuildCard(mats_);
    int32_t min = 0, max = 0;
    b->GetSortingOrderRange(min, max);
    EXPECT_EQ(min, -2);  // the weapon; the combiner's 50 does not count
    EXPECT_EQ(max, 7);
    // Both ends count: 7 - (-2) + 1 = 10.
    EXPECT_EQ(b->GetSortingOrderRange(), 10);

    // Reads the live values at each call, in the order body, arm, combiner, fx, weapon, shadow.
    // Unshifted they are 3, 4, 50, 7, -2 and 1.
    auto orders = [&] {
        return std::vector<int>{b.bodyMesh->sortingOrder,     b.armMesh->sortingOrder,
                                b.combiner->sortingOrder,     b->particles[0]->SortingOrder(),
                                b->meshes[0]->SortingOrder(), b->sprites[0]->SortingOrder()};
    };
    const std::vector<int> before = orders();
    b->SetupSortingOrderOffset(10);
    // The combiner is shifted as well, 50 + 10 = 60, although the range leaves it out.
    EXPECT_EQ(orders(), (std::vector<int>{13, 14, 60, 17, 8, 11}));
    b->RevertSortingOrderOffset();
    EXPECT_EQ(orders(), before);
    // The offset is still held after a revert, so a second revert subtracts it again: body goes to
    // 3 - 10 = -7 and the combiner to 50 - 10 = 40. Callers have to pair each revert with one
    // setup.
    b->RevertSortingOrderOffset();
    EXPECT_EQ(orders(), (std::vector<int>{-7, -6, 40, -3, -12, -9}));

    int layer = render::SortingLayer::Add("Front");
    b->SetupSortingLayerName("Front");
    EXPECT_EQ(b.bodyMesh->sortingLayerID, layer);
    EXPECT_EQ(b.combiner->sortingLayerID, layer);
    EXPECT_EQ(b->sprites[1]->SortingLayerID(), layer);
}

// Orders are expected to wrap modulo 2^32, which plain int arithmetic does not promise, as signed
// overflow is undefined behaviour. base moves the starting orders, with body at base + 3.
TEST_F(Card, SortingWrapsInThirtyTwoBits) {
    struct Case {
        const char* what;
        int base;
        int32_t offset;
        int32_t range;
        int expected_body;
    };
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    // At the top, body starts at kMax - 7 + 3 = kMax - 4. Past the top, body becomes 3 +
    // 0x7FFFFFFF = 0x80000002 and the range 0x7FFFFFFF - 0x80000000 + 1 = 0. Past the bottom, body
    // becomes -7 + 0x80000000 = 0x7FFFFFF9; all the collected orders wrap together there, so the
    // range stays 10.
    for (const Case& c :
         {Case{"orders at the top", kMax - 7, 0, 10, kMax - 4},
          Case{"offset past the top: the range wraps", 0, kMax, 0, int32_t(0x80000002u)},
          Case{"offset past the bottom", -10, std::numeric_limits<int32_t>::min(), 10,
               int32_t(0x7FFFFFF9u)}}) {
        SCOPED_TRACE(c.what);
        BuiltCard b = BuildCard(mats_, {}, c.base);
        b->SetupSortingOrderOffset(c.offset);
        EXPECT_EQ(b->GetSortingOrderRange(), c.range);
        EXPECT_EQ(b.bodyMesh->sortingOrder, c.expected_body);
        // Subtracting wraps back the same way, so the starting order returns exactly even after an
        // overflow.
        b->RevertSortingOrderOffset();
        EXPECT_EQ(b.bodyMesh->sortingOrder, c.base + 3);
    }

    ObjectHandle empty = engine::SceneObject::Create("Empty");
    auto card = empty->AddComponent<Skelt::Battle::Card>();
    int32_t min = 0, max = 0;
    card->GetSortingOrderRange(min, max);
    // With no parts the minimum ends as the highest int and the maximum as the lowest, so callers
    // cannot take min <= max for granted.
    EXPECT_EQ(min, kMax);
    EXPECT_EQ(max, std::numeric_limits<int32_t>::min());
    // 0x80000000 - 0x7FFFFFFF + 1 wraps to 2, so an empty card reports 2 and not 0.
    EXPECT_EQ(card->GetSortingOrderRange(), 2);
}

TEST_F(Card, VisibilityByLayerKeepsCombinedSpriteMeshesHidden) {
    BuiltCard b = BuildCard(mats_);
    // Marks arm as merged into the combiner, which is why no step below may switch it on, even
    // when layer 0 is active.
    b.armMesh->combined = true;
    auto active = [&] {
        return std::vector<bool>{b.body->ActiveSelf(),    b.arm->ActiveSelf(),
                                 b.fx->ActiveSelf(),      b.weapon->ActiveSelf(),
                                 b.shadow->ActiveSelf(),  b.backdrop->ActiveSelf(),
                                 b.combined->ActiveSelf()};
    };
    struct Step {
        const char* what;
        std::function<void()> call;
        std::vector<bool> expected;  // body arm fx weapon shadow backdrop combined
    };
    // The steps run in order on one card, so a row depends on the rows above it. SetupLayer
    // decides for all layers, turning those in the mask on and the rest off, while SetLayerActive
    // touches just the layers in the mask: the third step brings back fx, weapon and shadow
    // without hiding body or backdrop.
    const std::vector<Step> steps = {
        {"SetupLayer 5",
         [&] { b->SetupLayer(Bit(5)); },
         {false, false, true, true, true, false, false}},
        {"SetupLayer 0 and bg",
         [&] { b->SetupLayer(Bit(0) | Bit(kBgLayer)); },
         {true, false, false, false, false, true, true}},
        {"SetLayerActive 5 on",
         [&] { b->SetLayerActive(true, Bit(5)); },
         {true, false, true, true, true, true, true}},
        {"SetLayerActive 0 on (arm stays hidden)",
         [&] { b->SetLayerActive(true, Bit(0)); },
         {true, false, true, true, true, true, true}},
        {"SetBackgroudActive off",
         [&] { b->SetBackgroudActive(false); },
         {true, false, true, true, true, false, true}},
        {"SetLayerActive all off",
         [&] { b->SetLayerActive(false, kAll); },
         {false, false, false, false, false, false, false}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.call();
        EXPECT_EQ(active(), s.expected);
    }
}

TEST_F(Card, StencilInsideAndOutsideTheMask) {
    BuiltCard b = BuildCard(mats_);
    b->SetupStencil(4, Bit(0) | Bit(kBgLayer));
    struct Case {
        int layer;
        int stencil, read_mask, comp;
    };
    // Layers in the mask take the given 4 as both _Stencil and _StencilReadMask. A layer outside
    // it is not skipped but written with 1, 255 and 8.
    for (const Case& c : {Case{0, 4, 4, 3}, Case{kBgLayer, 4, 4, 3}, Case{5, 1, 255, 8}}) {
        SCOPED_TRACE(c.layer);
        for (const MaterialPtr& m : b->materials.at(c.layer)) {
            EXPECT_EQ(m->GetInt("_Stencil"), c.stencil);
            EXPECT_EQ(m->GetInt("_StencilReadMask"), c.read_mask);
            EXPECT_EQ(m->GetInt("_StencilComp"), c.comp);
        }
    }
    EXPECT_FALSE(mats_.sprite_mesh->HasProperty("_Stencil"));
}

TEST_F(Card, MaskedReplacementOfSpriteMeshesAndRenderers) {
    BuiltCard b = BuildCard(mats_, {.arm_layer = 5});
    // Puts an effect on body's current copy so that a replacement cloned from it would be noticed:
    // the masked material must read 0 below, not 0.7.
    b.bodyMesh->sharedMaterial->SetFloat("_Grayness", 0.7f);
    b.armMesh->sharedMaterial->SetOverrideTag("ReplaceMask", "true");
    std::vector<MaterialPtr> masked;
    CardUtility::SetupStencil(b->spriteMeshes, 6, Bit(0), masked);
    ASSERT_EQ(masked.size(), 1u);
    EXPECT_EQ(b.bodyMesh->sharedMaterial, masked[0]);
    EXPECT_EQ(masked[0]->GetInt("_Stencil"), 6);
    EXPECT_EQ(masked[0]->GetInt("_StencilReadMask"), 6);
    EXPECT_EQ(masked[0]->GetInt("_StencilComp"), 3);
    EXPECT_EQ(masked[0]->GetFloat("_Grayness"), 0);
    const MaterialPtr& clear = b.armMesh->sharedMaterial;
    EXPECT_NE(clear, masked[0]);
    // arm is in layer 5, outside the mask, so it gets the outside values and adds no entry to
    // masked.
    EXPECT_EQ(clear->GetInt("_Stencil"), 1);
    EXPECT_EQ(clear->GetInt("_StencilReadMask"), 255);
    EXPECT_EQ(clear->GetInt("_StencilComp"), 8);

    // Renderers: the tagged weapon (layer 5) takes its own instance; untagged ones are left.
    ObjectHandle bare = engine::SceneObject::Create("bare");
    auto no_material = bare->AddComponent<render::MeshRenderer>();
    std::vector<engine::Handle<render::MeshRenderer>> renderers = b->meshes;
    renderers.push_back(no_material);
    // A null entry must be passed over without adding an instance. The renderer before it exists
    // but has no material, and is reported by name instead.
    renderers.push_back(nullptr);
    std::vector<MaterialPtr> instances;
    engine::LogCapture log;
    CardUtility::SetupStencil(renderers, 6, Bit(5), instances);
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_EQ(instances[0], b->meshes[0]->SharedMaterial());
    // If this were the shared asset, the mask would show on other objects that use it.
    EXPECT_NE(instances[0], mats_.masked_mesh);
    EXPECT_EQ(instances[0]->GetInt("_StencilComp"), 3);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "bare: no material to mask"));

    std::vector<engine::Handle<render::Renderer>> particles = b->particles;
    // Emptied first so that the weapon's instance from the call above cannot be taken for a result
    // of this one.
    instances.clear();
    CardUtility::SetupStencil(particles, 6, Bit(5), instances);
    EXPECT_TRUE(instances.empty());  // untagged
}

// Destroyed parts leave dead entries in the card's lists, and each effect has to step over them
// and still reach the parts behind them.
TEST_F(Card, ColourAndAlphaSkipDestroyedParts) {
    BuiltCard b = BuildCard(mats_, {.offline = true});
    engine::DestroyImmediate(b.arm);
    engine::DestroyImmediate(b.cloak);
    b->SetSpriteColor(Color(1, 0, 0, 1), Bit(0) | Bit(5));
    EXPECT_EQ(b.bodyMesh->color, Color(1, 0, 0, 1));
    EXPECT_EQ(b->meshes[0]->SharedMaterial()->GetColor("_Color"), Color(1, 0, 0, 1));
    EXPECT_EQ(b->sprites[0]->color, Color::White());  // plain sprites take no tint

    b->SetSpriteAlpha(0.25f, Bit(0) | Bit(5));
    // Alpha replaces the fourth component alone, so the red of the earlier tint stays.
    EXPECT_EQ(b.bodyMesh->color, Color(1, 0, 0, 0.25f));
    EXPECT_EQ(b->sprites[0]->color, Color(1, 1, 1, 0.25f));
    EXPECT_EQ(b->sprites[1]->color, Color::White());  // backdrop: outside the mask
    // Index 2 still finds the weapon: the destroyed arm keeps its slot at 1, as the list is not
    // compacted.
    EXPECT_EQ(b->meshes[2]->SharedMaterial()->GetColor("_Color"), Color(1, 0, 0, 0.25f));
}

TEST_F(Card, GraynessDissolveAndKeywords) {
    BuiltCard b = BuildCard(mats_);
    auto& some = b->materials.at(5).front();
    struct Case {
        float grayness;
        bool gray_on;
    };
    // The amount is stored as given, while GRAY_ON and _EnableGray go on at 1 and stay off at 0.5.
    // Going to 0 after 1 checks that the keyword is also switched off again.
    for (const Case& c : {Case{0.5f, false}, Case{1.0f, true}, Case{0.0f, false}}) {
        SCOPED_TRACE(c.grayness);
        b->SetGrayness(c.grayness);
        for (auto& [layer, list] : b->materials)
            for (auto& m : list) {
                EXPECT_EQ(m->GetFloat("_Grayness"), c.grayness);
                EXPECT_EQ(m->IsKeywordEnabled("GRAY_ON"), c.gray_on);
                EXPECT_EQ(m->GetFloat("_EnableGray"), c.gray_on ? 1 : 0);
            }
    }
    b->SetDissolveSeed({1, 2, 3, 4});
    EXPECT_EQ(some->GetVector("_BurnSeed"), (engine::Vector4{1, 2, 3, 4}));
    some->SetOverrideTag("x", "y");
    auto lacking = std::make_shared<render::Material>(render::Shader::Find("Plain"));
    b->materials[5].push_back(lacking);
    // The property is the gate: a material without _UseDissolve gets neither the keyword nor the
    // property, and does not stop the others from being handled.
    b->EnableKeyword("GLOW_ON", "_UseDissolve");
    EXPECT_TRUE(some->IsKeywordEnabled("GLOW_ON"));
    EXPECT_FALSE(lacking->IsKeywordEnabled("GLOW_ON"));
    EXPECT_FALSE(lacking->HasProperty("_UseDissolve"));
}

// Marking records which effects to undo, and Reset undoes those and leaves the rest. Each effect
// gets a non-default value first, so both a missed reset and an unwanted one show up.
TEST_F(Card, MarkResettingThenResetUndoesEachEffect) {
    using namespace Skelt::Battle;
    struct Case {
        const char* what;
        int32_t mark;
        bool dissolve_on_at_mark, gray_on_at_mark;
    };
    // DISSOLVE_ON goes on at the mark when CardDisslove is the whole mark, and GRAY_ON likewise
    // for Grayness. The combined mark holds both bits yet turns on neither.
    for (const Case& c :
         {Case{"AnimationSpeed", AnimationSpeed, false, false},
          Case{"CardColor", CardColor, false, false},
          Case{"CardDisslove", CardDisslove, true, false}, Case{"Grayness", Grayness, false, true},
          Case{"SortingLayer", SortingLayer, false, false},
          Case{"combined", CardColor | CardDisslove | Grayness | SortingLayer | AnimationSpeed,
               false, false}}) {
        SCOPED_TRACE(c.what);
        BuiltCard b = BuildCard(mats_);
        const MaterialPtr& m = b->materials.at(0).front();
        b.animator->speed = 3;
        b->SetSpriteColor(Color(0, 1, 0, 1), kAll);
        b->SetDissolve(0.6f);
        b->SetGrayness(0.4f);
        // Adding "Front" again in each round has to give the same id, since the rounds that leave
        // the layer unmarked all expect 1.
        b->SetupSortingLayerID(render::SortingLayer::Add("Front"));
        b->MarkResetting(c.mark);
        EXPECT_EQ(m->IsKeywordEnabled("DISSOLVE_ON"), c.dissolve_on_at_mark);
        EXPECT_EQ(m->IsKeywordEnabled("GRAY_ON"), c.gray_on_at_mark);
        EXPECT_EQ(b->resetFlag, c.mark);

        b->Reset();
        EXPECT_EQ(b->resetFlag, 0);
        EXPECT_EQ(b.animator->speed, (c.mark & AnimationSpeed) ? 1 : 3);
        EXPECT_EQ(b.bodyMesh->color, (c.mark & CardColor) ? Color::White() : Color(0, 1, 0, 1));
        EXPECT_EQ(m->GetFloat("_SliceAmount"), (c.mark & CardDisslove) ? 0 : 0.6f);
        EXPECT_EQ(m->GetFloat("_Grayness"), (c.mark & Grayness) ? 0 : 0.4f);
        EXPECT_FALSE(m->IsKeywordEnabled("DISSOLVE_ON"));
        EXPECT_FALSE(m->IsKeywordEnabled("GRAY_ON"));
        EXPECT_EQ(b.combiner->sortingLayerID, (c.mark & SortingLayer) ? 0 : 1);
    }

    BuiltCard b = BuildCard(mats_);
    b->SetupSortingLayerID(render::SortingLayer::Add("Front"));
    b->MarkResetting(CardColor | SortingLayer);
    // Resetting one effect directly clears its own bit alone, so CardColor stays pending for a
    // later Reset.
    b->ResetSortingLayer();
    EXPECT_EQ(b->resetFlag, CardColor);
    EXPECT_EQ(b.bodyMesh->sortingLayerID, 0);
}

// The walk follows avatar from card to card and returns the last live one. A card without an
// avatar is its own result.
TEST_F(Card, AvatarChain) {
    BuiltCard a = BuildCard(mats_), bb = BuildCard(mats_), c = BuildCard(mats_);
    EXPECT_EQ(a->GetAvatarCard(), a.card.Get());
    a->avatar = bb.card;
    bb->avatar = c.card;
    EXPECT_EQ(a->GetAvatarCard(), c.card.Get());
    engine::DestroyImmediate(c.root);
    EXPECT_EQ(a->GetAvatarCard(), bb.card.Get());  // a destroyed avatar ends the chain

    engine::LogCapture log;
    // The walk must end instead of circling: it stops at the second card, the last one before the
    // first would repeat, and logs an error.
    bb->avatar = a.card;  // a -> b -> a
    EXPECT_EQ(a->GetAvatarCard(), bb.card.Get());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "avatar chain comes back"));
}

TEST_F(Card, SkinningTypesMissingFromTheHost) {
    hotupdate::HostReflection::Reset();
    // The assembly is known but holds no types, so it is the type lookup that fails.
    hotupdate::HostReflection::Instance().AddAssembly("Game");
    engine::LogCapture log;
    BuiltCard b = BuildCard(mats_);
    // This card repeats the failed lookups. The warning count of 2 holds only if they stay silent
    // this time.
    BuildCard(mats_);
    EXPECT_TRUE(b->spriteMeshes.empty());
    EXPECT_TRUE(b->combiners.empty());
    // Not recognised as sprite meshes, body and arm are collected as ordinary mesh renderers, even
    // without offline.
    EXPECT_EQ(Names(b->meshes), (Strings{"body", "arm", "weapon"}));
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 2u);  // once per facade
    EXPECT_TRUE(
        log.Contains("Skinning2D.SpriteMeshInstance, Game, Version=0.0.0.0, "
                     "Culture=neutral, PublicKeyToken=null not found"));
    b->SetupSortingOrderOffset(1);  // still works on the other parts
    // A shift would have given 4. body's sprite mesh is out of the card's reach without its
    // facade.
    EXPECT_EQ(b.bodyMesh->sortingOrder, 3);
}

TEST_F(Card, MissingPropertyFailsAtFirstUseNamingIt) {
    // Points the facade at a type that can be found by name but lacks one of the properties it
    // needs.
    Skelt::Battle::CardSettings::Current().SpriteMeshInstanceTypeName = "Other.SpriteMeshInstance";
    ObjectHandle o = engine::SceneObject::Create("o");
    auto mesh = o->AddComponent<FakeColourlessMesh>();
    using Skelt::Battle::SpriteMeshInstanceReflection;
    // The instance check needs the type alone, so it works despite the missing property.
    EXPECT_TRUE(SpriteMeshInstanceReflection::IsInstance(*mesh));
    // Two rounds, because a failed setup must not count as done: the second call has to throw the
    // same error again.
    for (int i = 0; i < 2; ++i) {
        try {
            // Asks for the sorting order, yet the error names color, so one call brings out a
            // missing property other than the one it reads.
            SpriteMeshInstanceReflection::GetSortingOrder(*mesh);
            ADD_FAILURE() << "no error";
        } catch (const Skelt::Battle::MeshReflectionError& e) {
            EXPECT_NE(std::string(e.what()).find("\"color\""), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace cardtest
