// AnimStateSync, SyncParameterMono and the holder components.
#include "tamskg/anim_sync.h"

#include "engine/type_registry.h"

namespace CasualGame::lib_Vorlane::Helper {

// Mirrors a live animation state into plain fields and writes a few of them back. SyncFrom reads
// speed, status, times and mixer parameters; SyncTo returns just the speed and parameters, so
// edits to the time or status fields never reach the state. SyncParameterMono pulls in Update and
// pushes in LateUpdate, each behind its own flag; with both on, an edit made after the push is
// overwritten by the next pull. The remaining components register their types, and one finds clips
// by name.
void AnimStateSync::SyncFrom() {
    if (!state_) return;
    Speed = state_->speed;
    IsActive = state_->IsActive();
    IsStopped = state_->IsStopped();
    IsPlaying = state_->IsPlaying();
    NormalizedTime = state_->NormalizedTime();
    Duration = state_->Duration();
    Time = state_->Time();
    // A state that is no mixer leaves both parameters at their last values; a linear mixer leaves
    // paraFloat2 alone.
    if (auto* m2 = dynamic_cast<animation::MixerState2D*>(state_.get())) {
        paraFloat1 = m2->parameter.x;
        paraFloat2 = m2->parameter.y;
    } else if (auto* m1 = dynamic_cast<animation::LinearMixerState*>(state_.get())) {
        paraFloat1 = m1->parameter;
    }
}

void AnimStateSync::SyncTo() {
    if (!state_) return;
    state_->speed = Speed;
    if (auto* m2 = dynamic_cast<animation::MixerState2D*>(state_.get()))
        m2->parameter = engine::Vector2(paraFloat1, paraFloat2);
    else if (auto* m1 = dynamic_cast<animation::LinearMixerState*>(state_.get()))
        m1->parameter = paraFloat1;
}

void SyncParameterMono::RegisterType() {
    engine::TypeRegistry::Register<SyncParameterMono>(
        "CasualGame.lib_Vorlane.Helper.SyncParameterMono")
        .Field("autoUpdate", &SyncParameterMono::autoUpdate)
        .Field("autoLateUpdate", &SyncParameterMono::autoLateUpdate);
}

void SyncParameterMono::Update() {
    if (autoUpdate && sync) sync->SyncFrom();
}

void SyncParameterMono::LateUpdate() {
    if (autoLateUpdate && sync) sync->SyncTo();
}

// The pointer aims into clipDict and dies with its entry; an unknown name gives null.
const ClipWithRootMotion* TamskClipTransition::GetByName(const std::string& clipName) const {
    auto it = clipDict.find(clipName);
    return it == clipDict.end() ? nullptr : &it->second;
}

void TamskClipTransition::RegisterType() {
    engine::TypeRegistry::Register<TamskClipTransition>(
        "CasualGame.lib_Vorlane.Helper.TamskClipTransition");
}

void TamskITransition::RegisterType() {
    engine::TypeRegistry::Register<TamskITransition>(
        "CasualGame.lib_Vorlane.Helper.TamskITransition");
}

void TamskListRefer::RegisterType() {
    engine::TypeRegistry::Register<TamskListRefer>("CasualGame.lib_Vorlane.Helper.TamskListRefer");
}

}  // namespace CasualGame::lib_Vorlane::Helper
