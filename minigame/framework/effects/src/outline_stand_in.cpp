// The per-object outline stand-in: registration and the collection over the framework root.
#include "tamskg/effects/outline_stand_in.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/type_registry.h"
#include "tamskg/tamskg.h"

namespace CasualGame::lib_Vorlane::ImageEffects {
namespace {

// Keeps the list of outlines known to the current OutlineEffect; nothing here draws. An Outline
// adds and removes itself through OutlineEffect::Instance(), and does nothing when there is no
// instance. Outlines enabled earlier are picked up when the effect is enabled and searches below
// the framework root.
struct OutlineState {
    engine::Handle<OutlineEffect> instance;
};
void ResetState();
OutlineState& State() {
    static OutlineState state;
    static bool hooked = false;
    // Before the engine is initialized the flag stays false, so a later call tries again;
    // afterwards the reset is registered just once.
    if (!hooked && engine::Engine::IsInitialized()) {
        hooked = true;
        engine::Engine::RegisterModuleReset(&ResetState);
    }
    return state;
}
// Replaces only the state; `hooked` is a separate static and keeps its value.
void ResetState() {
    State() = OutlineState{};
}

}  // namespace

void Outline::RegisterType() {
    constexpr const char* kName = "CasualGame.lib_Vorlane.ImageEffects.Outline";
    if (engine::TypeRegistry::Find(kName)) return;
    engine::TypeRegistry::Register<Outline>(kName)
        .Field("color", &Outline::color)
        .Field("eraseRenderer", &Outline::eraseRenderer);
}

void OutlineEffect::RegisterType() {
    constexpr const char* kName = "CasualGame.lib_Vorlane.ImageEffects.OutlineEffect";
    if (engine::TypeRegistry::Find(kName)) return;
    engine::TypeRegistry::Register<OutlineEffect>(kName).Field("autoEnableOutlines",
                                                               &OutlineEffect::autoEnableOutlines);
}

void Outline::OnEnabled() {
    if (OutlineEffect* effect = OutlineEffect::Instance()) effect->AddOutline(this);
}

void Outline::OnDisabled() {
    if (OutlineEffect* effect = OutlineEffect::Instance()) effect->RemoveOutline(this);
}

OutlineEffect* OutlineEffect::Instance() {
    return State().instance.Get();
}

// Null and already listed outlines are ignored, so repeated calls leave one entry.
void OutlineEffect::AddOutline(Outline* outline) {
    if (outline && !IsRegistered(outline)) outlines_.emplace_back(outline);
}

// Also sweeps out handles that have become empty.
void OutlineEffect::RemoveOutline(const Outline* outline) {
    std::erase_if(outlines_, [&](const auto& h) { return !h || h.Get() == outline; });
}

bool OutlineEffect::IsRegistered(const Outline* outline) const {
    return std::any_of(outlines_.begin(), outlines_.end(),
                       [&](const auto& h) { return h.Get() == outline; });
}

void OutlineEffect::OnEnabled() {
    // Must come before the search: the toggled outlines below register through Instance().
    State().instance = engine::Handle<OutlineEffect>(this);
    auto* root = TamskG::TamskGame::Instance();
    if (!root) return;
    auto found = root->Owner().GetComponentsInChildren<Outline>(true);
    if (autoEnableOutlines) {
        for (const auto& h : found)
            if (Outline* o = h.Get()) {
                // Switching off and on makes an already enabled outline register again, and turns
                // on those that were disabled.
                o->SetEnabled(false);
                o->SetEnabled(true);
            }
        return;
    }
    for (const auto& h : found)
        if (Outline* o = h.Get(); o && o->IsActiveAndEnabled() && !IsRegistered(o)) AddOutline(o);
}

void OutlineEffect::OnDisabled() {
    // If another effect has taken over as the instance since, it is left in place.
    if (State().instance.Get() == this) State().instance = {};
}

}  // namespace CasualGame::lib_Vorlane::ImageEffects
