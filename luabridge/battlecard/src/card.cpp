// Card: collection of the parts, material copies, sorting, visibility, stencil, colour and
// material effects, resets and the avatar chain.
#include "battlecard/card.h"

#include <algorithm>
#include <limits>
#include <typeinfo>

#include "battlecard/card_settings.h"
#include "battlecard/card_utility.h"
#include "battlecard/mesh_reflection.h"
#include "engine/application.h"
#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/type_registry.h"

namespace Skelt::Battle {
namespace {

using engine::Component;
using engine::ComponentHandle;
using engine::SceneObject;
using render::MaterialPtr;
using render::Renderer;

// Keeps the low 32 bits of a 64-bit value. RevertSortingOrderOffset negates in 64 bits first,
// because -(-2147483648) does not fit int32_t; the result 2147483648 wraps back to -2147483648
// here.
int32_t Wrap(int64_t v) {
    return int32_t(uint32_t(uint64_t(v)));
}
// Adds as unsigned because signed overflow is undefined in C++: 2147483647 + 1 gives -2147483648.
// Modulo 2^32, adding an offset and then its negation restores the exact order even after a wrap.
int32_t WrappingAdd(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) + uint32_t(b));
}

// Accumulator for one walk over the hierarchy. Initialize moves the finished lists into the card,
// so nothing may read them from the context afterwards.
struct CollectContext {
    explicit CollectContext(bool p) : processed(p) {
        for (auto* l : {&spriteMeshes, &combiners, &allComponents}) l->reserve(10);
        particleSystems.reserve(10), sprites.reserve(10), particles.reserve(10), meshes.reserve(10),
            skinnedMesh.reserve(10);
    }
    std::vector<ComponentHandle> spriteMeshes;
    std::vector<engine::Handle<render::SpriteRenderer>> sprites;
    std::vector<engine::Handle<render::ParticleSystem>> particleSystems;
    std::vector<engine::Handle<Renderer>> particles;
    std::vector<engine::Handle<render::MeshRenderer>> meshes;
    std::vector<engine::Handle<render::SkinnedMeshRenderer>> skinnedMesh;
    std::vector<ComponentHandle> combiners;
    // Scratch list overwritten for every object. This works because CollectObject finishes its
    // loop before Walk descends to the children.
    std::vector<ComponentHandle> allComponents;
    // Takes the card's isOffline. When true, mesh and skinned mesh renderers are collected
    // unconditionally; when false, skinned ones are left out and a mesh renderer counts only on an
    // object without a sprite mesh.
    bool processed;
};

// Sorts one object's components into the lists. Sprite renderers and particle systems match by
// exact type, mesh and skinned mesh renderers also by derived type.
void CollectObject(const SceneObject& o, CollectContext& ctx) {
    bool has_sprite_mesh = false;
    // A mesh renderer may come before the sprite mesh in the component list, so the decision waits
    // until all components have been seen. If an object has several, the last one is kept.
    render::MeshRenderer* pending = nullptr;
    ctx.allComponents = o.AllComponents();
    for (const ComponentHandle& h : ctx.allComponents) {
        Component* c = h.Get();
        if (!c) continue;
        if (SpriteMeshInstanceReflection::IsInstance(*c)) {
            ctx.spriteMeshes.push_back(h);
            has_sprite_mesh = true;
        }
        if (typeid(*c) == typeid(render::SpriteRenderer))
            ctx.sprites.emplace_back(static_cast<render::SpriteRenderer*>(c));
        if (typeid(*c) == typeid(render::ParticleSystem)) {
            ctx.particleSystems.emplace_back(static_cast<render::ParticleSystem*>(c));
            // Pushed even when the lookup finds no renderer, so that index i in particles still
            // belongs to index i in particleSystems. Loops over particles therefore have to test
            // each handle.
            ctx.particles.push_back(o.GetComponent<Renderer>());
        }
        if (auto* s = dynamic_cast<render::SkinnedMeshRenderer*>(c)) {
            if (ctx.processed) ctx.skinnedMesh.emplace_back(s);
        }
        if (auto* m = dynamic_cast<render::MeshRenderer*>(c)) {
            if (ctx.processed)
                ctx.meshes.emplace_back(m);
            else
                pending = m;
        }
        if (SkinnedMeshCombinerReflection::IsInstance(*c)) ctx.combiners.push_back(h);
    }
    if (!has_sprite_mesh && pending) ctx.meshes.emplace_back(pending);
}

// Depth first, parent before children, without looking at active state. This order decides which
// sprite mesh is the first of its layer, and so whose material Initialize copies.
void Walk(const SceneObject& o, CollectContext& ctx) {
    CollectObject(o, ctx);
    for (size_t i = 0; i < o.ChildCount(); ++i)
        if (SceneObject* child = o.GetChild(i).Get()) Walk(*child, ctx);
}

// Compares the object's own flag, not the state inherited from its parents, and skips the call
// when nothing would change.
void SetActiveIfDiffers(SceneObject& o, bool want) {
    if (o.ActiveSelf() != want) o.SetActive(want);
}

void SetStencil(render::Material& m, int ref, int readMask, int comp) {
    m.SetInt(Shader::Stencil, ref);
    m.SetInt(Shader::StencilReadMask, readMask);
    m.SetInt(Shader::StencilComp, comp);
}

}  // namespace

// The config type is handled before the early return, so it is requested on every call, while Card
// itself is registered only once.
void Card::RegisterType() {
    CardConfig::RegisterType();
    if (engine::TypeRegistry::Find("Skelt.Battle.Card")) return;
    engine::TypeRegistry::Register<Card>("Skelt.Battle.Card")
        .Field("isOffline", &Card::isOffline)
        .Field("avatar", &Card::avatar);
}

void Card::OnCreated() {
    Initialize();
}

void Card::OnDestroyed() {
    Clear();
}

void Card::Initialize() {
    // A missing config only causes a warning; collection and material copying go on without it.
    config = GetComponent<CardConfig>();
    if (!config) engine::Log::Warning(Name() + " has no CardConfig.");

    // isOffline is read here once, so changing it later does not alter what has been collected.
    CollectContext ctx(isOffline);
    Walk(Owner(), ctx);
    spriteMeshes = std::move(ctx.spriteMeshes);
    sprites = std::move(ctx.sprites);
    particleSystems = std::move(ctx.particleSystems);
    particles = std::move(ctx.particles);
    meshes = std::move(ctx.meshes);
    skinnedMeshes = std::move(ctx.skinnedMesh);
    combiners = std::move(ctx.combiners);

    animator = GetComponent<animation::Animator>();
    // Fallback to the first animator below the card; the argument lets inactive objects be
    // searched too. The handle may still be empty, which is why Reset tests it.
    if (!animator) animator = Owner().GetComponentInChildren<animation::Animator>(true);

    // Sprite meshes of one object layer share one copy, made from the first of them.
    auto& temp = CardUtility::temp();
    // The table is shared by all cards. An entry left from another card would be found below and
    // would tie this card's sprite meshes to that card's material.
    temp.clear();
    for (const ComponentHandle& h : spriteMeshes) {
        Component* c = h.Get();
        if (!c) continue;
        // Example: sprite meshes on layers 8, 8 and 9 produce two copies. The second one on layer
        // 8 receives the copy made from the first, whatever material it had before.
        int32_t layer = c->Owner().Layer();
        auto it = temp.find(layer);
        if (it == temp.end()) {
            MaterialPtr shared = SpriteMeshInstanceReflection::GetSharedMaterial(*c);
            if (!shared) {
                engine::Log::Warning(c->Name() + ": sprite mesh without material, left shared");
                // No table entry is made, so the next sprite mesh of this layer that has a
                // material supplies the copy. One without material that comes after that point is
                // given the existing copy.
                continue;
            }
            auto copy = std::make_shared<render::Material>(*shared);
            // Recorded once per copy rather than once per sprite mesh, so material loops and Clear
            // meet each shared copy a single time.
            AddMaterial(layer, copy);
            it = temp.emplace(layer, copy).first;
        }
        SpriteMeshInstanceReflection::SetSharedMaterial(*c, it->second);
    }

    std::vector<Renderer*> renderers;
    auto add = [&](const auto& list) {
        for (const auto& h : list)
            if (Renderer* r = h.Get()) renderers.push_back(r);
    };
    // The order of these calls sets the order of materials within each layer's list, after the
    // sprite-mesh copies added above.
    add(particles), add(meshes), add(sprites), add(skinnedMeshes);
    InstanceRenderers(renderers);
}

// Gives each renderer its own material and records it under the object's layer at this moment.
// Moving an object to another layer later does not move its material to another group.
void Card::InstanceRenderers(const std::vector<Renderer*>& renderers) {
    bool playing = engine::Application::IsPlaying();
    for (Renderer* r : renderers) {
        if (!r->SharedMaterial()) continue;
        int32_t layer = r->Owner().Layer();
        if (playing) {
            // In play mode the engine's accessor hands out the renderer's own instance; outside it
            // the copy is made and assigned explicitly, so the asset itself is not edited.
            AddMaterial(layer, r->GetMaterial());
        } else {
            auto copy = std::make_shared<render::Material>(*r->SharedMaterial());
            r->SetSharedMaterial(copy);
            AddMaterial(layer, copy);
        }
    }
}

void Card::AddMaterial(int32_t layer, MaterialPtr material) {
    materials[layer].push_back(std::move(material));
}

// Materials are engine objects, so dropping the shared pointers is not enough and each is
// destroyed explicitly. Those already destroyed elsewhere are skipped.
void Card::Clear() {
    for (auto& [layer, list] : materials)
        for (const MaterialPtr& m : list)
            if (m && !m->IsDestroyed()) engine::Destroy(m);
}

// Calls f(order getter, order setter, layer setter) style visitors on every sortable part.
template <class F>
void Card::ForEachSortable(F&& f) {
    // The order is read before f runs. The setters capture raw pointers taken from the handles, so
    // a visitor must use them during the visit and not store them.
    for (const auto& h : spriteMeshes)
        if (Component* c = h.Get())
            f(
                SpriteMeshInstanceReflection::GetSortingOrder(*c),
                [c](int v) { SpriteMeshInstanceReflection::SetSortingOrder(*c, v); },
                [c](int v) { SpriteMeshInstanceReflection::SetSortingLayerID(*c, v); });
    auto renderers = [&](const auto& list) {
        for (const auto& h : list)
            if (Renderer* r = h.Get())
                f(
                    r->SortingOrder(), [r](int v) { r->SetSortingOrder(v); },
                    [r](int v) { r->SetSortingLayerID(v); });
    };
    renderers(particles);
    renderers(meshes);
    renderers(sprites);
    for (const auto& h : combiners)
        if (Component* c = h.Get())
            f(
                SkinnedMeshCombinerReflection::GetSortingOrder(*c),
                [c](int v) { SkinnedMeshCombinerReflection::SetSortingOrder(*c, v); },
                [c](int v) { SkinnedMeshCombinerReflection::SetSortingLayerID(*c, v); });
    renderers(skinnedMeshes);
}

void Card::GetSortingOrderRange(int32_t& min, int32_t& max) const {
    // Starts inverted so that the first order replaces both ends. With nothing to fold, min stays
    // above max, which callers of this overload must expect.
    min = std::numeric_limits<int32_t>::max();
    max = std::numeric_limits<int32_t>::min();
    auto fold = [&](int32_t v) {
        min = std::min(min, v);
        max = std::max(max, v);
    };
    for (const auto& h : spriteMeshes)
        if (Component* c = h.Get()) fold(SpriteMeshInstanceReflection::GetSortingOrder(*c));
    auto renderers = [&](const auto& list) {
        for (const auto& h : list)
            if (Renderer* r = h.Get()) fold(r->SortingOrder());
    };
    renderers(particles);
    renderers(meshes);
    renderers(sprites);
    renderers(skinnedMeshes);
}

int32_t Card::GetSortingOrderRange() const {
    int32_t min, max;
    GetSortingOrderRange(min, max);
    // Orders 3, 7 and 5 give 7 - 3 + 1 = 5. Without renderers the unsigned sum is 0x80000000 -
    // 0x7FFFFFFF + 1 = 2.
    return int32_t(uint32_t(max) - uint32_t(min) + 1u);
}

void Card::SetupSortingOrderOffset(int32_t offset) {
    // Only the latest offset is remembered, while the orders themselves accumulate. Pair each
    // setup with one revert before the next: offsets 10 then 5 add 15, and a revert takes back 5.
    sortingOffset = offset;
    ForEachSortable([&](int order, auto set, auto) { set(WrappingAdd(order, offset)); });
}

void Card::RevertSortingOrderOffset() {
    // sortingOffset keeps its value after the revert, so a second revert would subtract it again.
    int32_t back = Wrap(-int64_t(sortingOffset));
    ForEachSortable([&](int order, auto set, auto) { set(WrappingAdd(order, back)); });
}

void Card::SetupSortingLayerID(int32_t layerID) {
    // Overwrites the layer without saving the earlier one; resets go to the default sorting layer
    // from the settings, not to the previous one.
    ForEachSortable([&](int, auto, auto set_layer) { set_layer(layerID); });
}

void Card::SetupSortingLayerName(const std::string& layerName) {
    SetupSortingLayerID(render::SortingLayer::NameToID(layerName));
}

void Card::SetupStencil(int32_t stencilID, int32_t layerMask) {
    for (auto& [layer, list] : materials) {
        // Tests the layer under which the material was grouped at collection, not the object's
        // present layer.
        bool in = InLayerMask(layerMask, layer);
        for (const MaterialPtr& m : list) {
            if (!m) continue;
            if (in)
                SetStencil(*m, stencilID, stencilID, Shader::CompareEqual);
            else
                SetStencil(*m, 1, 255, Shader::CompareAlways);
        }
    }
}

// Calls f(object, is_sprite_mesh_combined or false) on every part's object.
template <class F>
void Card::ForEachPart(F&& f) {
    // Only sprite meshes can report true. An object holding several collected parts is visited
    // once for each, and the last visit decides its active state.
    for (const auto& h : spriteMeshes)
        if (Component* c = h.Get()) f(c->Owner(), SpriteMeshInstanceReflection::GetCombined(*c));
    auto parts = [&](const auto& list) {
        for (const auto& h : list)
            if (auto* c = h.Get()) f(c->Owner(), false);
    };
    parts(particles);
    parts(meshes);
    parts(sprites);
    parts(combiners);
    parts(skinnedMeshes);
}

// Decides every part: those in the mask are shown and the others hidden. A combined sprite mesh
// stays hidden even when its layer is in the mask.
void Card::SetupLayer(int32_t layerMask) {
    ForEachPart([&](SceneObject& o, bool combined) {
        SetActiveIfDiffers(o, InLayerMask(layerMask, o.Layer()) && !combined);
    });
}

void Card::SetLayerActive(bool active, int32_t layerMask) {
    ForEachPart([&](SceneObject& o, bool combined) {
        // Unlike SetupLayer, parts outside the mask keep their state, so layers can be switched
        // one at a time.
        if (InLayerMask(layerMask, o.Layer())) SetActiveIfDiffers(o, active && !combined);
    });
}

void Card::SetBackgroudActive(bool enable) {
    int layer = engine::Layers::NameToLayer(CardSettings::Current().BackgroundLayer);
    if (layer < 0) return;  // an unnamed layer touches nothing
    // The shift is unsigned so that layer 31 yields the top bit without signed overflow.
    SetLayerActive(enable, int32_t(1u << uint32_t(layer)));
}

void Card::SetGrayness(float grayness) {
    for (auto& [layer, list] : materials)
        for (const MaterialPtr& m : list)
            if (m) m->SetFloat(Shader::Grayness, grayness);
    // The comparison is exact: 1 turns the keyword on, while 0.5 stores the value and turns it
    // off. The value goes to all materials, the keyword only to those that have the uniform.
    if (grayness == 1.0f)
        EnableKeyword(Shader::GrayKeyword, Shader::EnableGray);
    else
        DisableKeyword(Shader::GrayKeyword, Shader::EnableGray);
}

void Card::SetSpriteColor(engine::Color color, int32_t layerMask) {
    for (const auto& h : spriteMeshes)
        if (Component* c = h.Get(); c && InLayerMask(layerMask, c->Owner().Layer()))
            SpriteMeshInstanceReflection::SetColor(*c, color);
    auto tint = [&](const auto& list) {
        for (const auto& h : list)
            if (Renderer* r = h.Get(); r && InLayerMask(layerMask, r->Owner().Layer()))
                if (const MaterialPtr& m = r->SharedMaterial()) m->SetColor(Shader::Color, color);
    };
    tint(meshes);
    tint(skinnedMeshes);
}

void Card::SetSpriteAlpha(float alpha, int32_t layerMask) {
    for (const auto& h : spriteMeshes)
        if (Component* c = h.Get(); c && InLayerMask(layerMask, c->Owner().Layer())) {
            // Reads the colour back first so that only alpha changes and an earlier tint survives.
            engine::Color col = SpriteMeshInstanceReflection::GetColor(*c);
            col.a = alpha;
            SpriteMeshInstanceReflection::SetColor(*c, col);
        }
    for (const auto& h : sprites)
        if (auto* s = h.Get(); s && InLayerMask(layerMask, s->Owner().Layer())) s->color.a = alpha;
    auto fade = [&](const auto& list) {
        for (const auto& h : list)
            if (Renderer* r = h.Get(); r && InLayerMask(layerMask, r->Owner().Layer()))
                if (const MaterialPtr& m = r->SharedMaterial()) {
                    engine::Color col = m->GetColor(Shader::Color);
                    col.a = alpha;
                    m->SetColor(Shader::Color, col);
                }
    };
    fade(meshes);
    fade(skinnedMeshes);
}

// Writes the amount only. The dissolve keyword is switched separately, on by
// MarkResetting(CardDisslove) and off by Reset.
void Card::SetDissolve(float amount) {
    for (auto& [layer, list] : materials)
        for (const MaterialPtr& m : list)
            if (m) m->SetFloat(Shader::SliceAmount, amount);
}

void Card::SetDissolveSeed(engine::Vector4 seed) {
    for (auto& [layer, list] : materials)
        for (const MaterialPtr& m : list)
            if (m) m->SetVector(Shader::BurnSeed, seed);
}

void Card::EnableKeyword(const std::string& keyword, const std::string& uniform) {
    for (auto& [layer, list] : materials)
        for (const MaterialPtr& m : list)
            if (m && m->HasProperty(uniform)) {
                m->SetFloat(uniform, 1);
                m->EnableKeyword(keyword);
            }
}

void Card::DisableKeyword(const std::string& keyword, const std::string& uniform) {
    for (auto& [layer, list] : materials)
        for (const MaterialPtr& m : list)
            if (m && m->HasProperty(uniform)) {
                m->SetFloat(uniform, 0);
                m->DisableKeyword(keyword);
            }
}

void Card::MarkResetting(CardResetting r) {
    MarkResetting(int32_t(r));
}

void Card::MarkResetting(int32_t r) {
    // These are equality tests, not bit tests. A single flag also turns its keyword on, while a
    // combination such as 12 (4 + 8) is only recorded for Reset.
    if (r == CardDisslove) EnableKeyword(Shader::DissolveKeyword, Shader::UseDissolve);
    if (r == Grayness) EnableKeyword(Shader::GrayKeyword, Shader::EnableGray);
    resetFlag |= r;
}

// Undoes only the effects marked since the last reset. A flag of 18 (2 + 16) restores the colour
// and the sorting layer and leaves speed, dissolve and grayness alone.
void Card::Reset() {
    if ((resetFlag & AnimationSpeed) && animator) animator->speed = 1;
    // -1 has all 32 bits set, so every object layer is included.
    if (resetFlag & CardColor) SetSpriteColor(engine::Color::White(), -1);
    if (resetFlag & CardDisslove) {
        SetDissolve(0);
        DisableKeyword(Shader::DissolveKeyword, Shader::UseDissolve);
    }
    if (resetFlag & Grayness) {
        SetGrayness(0);
        DisableKeyword(Shader::GrayKeyword, Shader::EnableGray);
    }
    if (resetFlag & SortingLayer)
        SetupSortingLayerID(
            render::SortingLayer::NameToID(CardSettings::Current().DefaultSortingLayer));
    resetFlag = 0;
}

void Card::ResetSortingLayer() {
    if (!(resetFlag & SortingLayer)) return;
    SetupSortingLayerID(
        render::SortingLayer::NameToID(CardSettings::Current().DefaultSortingLayer));
    // Clears just this bit, so a later Reset does not move the card again while other marks
    // remain: 18 becomes 2.
    resetFlag &= ~int32_t(SortingLayer);
}

Card* Card::GetAvatarCard() {
    // Starts with this card, so an avatar pointing straight back to it is caught at the first
    // step.
    std::vector<const Card*> passed{this};
    Card* current = this;
    while (Card* next = current->avatar.Get()) {
        // For a chain A, B, C whose avatar is B again, the walk stops with C as the result.
        // Without this test the loop would never end.
        if (std::find(passed.begin(), passed.end(), next) != passed.end()) {
            engine::Log::Error(Name() + ": the avatar chain comes back to " + next->Name());
            break;
        }
        passed.push_back(next);
        current = next;
    }
    return current;
}

}  // namespace Skelt::Battle
