// The animation module's state in one record, reset with each engine run, and the helpers the
// players share.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "animation/animation_clip.h"
#include "animation/animation_player.h"
#include "animation/animator.h"
#include "animation/legacy_animation.h"
#include "engine/handle.h"

namespace animation::detail {

struct AnimationModuleState {
    std::vector<engine::Handle<Animator>> animators;
    std::vector<engine::Handle<Animation>> animations;
    std::vector<engine::Handle<AnimationPlayer>> players;
    std::set<std::string, std::less<>> unhandled_logged;
    int hook = -1;
};

AnimationModuleState& State();
// Hooks the after-Update step and the reset (first use per engine run).
void EnsureHooked();

template <class T>
void Enlist(std::vector<engine::Handle<T>>& list, T* c) {
    EnsureHooked();
    list.push_back(engine::Handle<T>(c));
}
template <class T>
void Delist(std::vector<engine::Handle<T>>& list, T* c) {
    std::erase_if(list, [c](const engine::Handle<T>& h) { return !h || h.Get() == c; });
}

// Fires the clip's events with times in [from, to) of the unwrapped clip time (looping clips
// repeat them each pass, at most kMaxLoopsPerStep passes per call); a clip that does not loop
// also fires the events at its very end when to reaches it.
void FireEvents(engine::SceneObject& object, const AnimationClip& clip, float from, float to,
                bool loop);
inline constexpr int kMaxLoopsPerStep = 64;
// Fires a state's events with normalised times in [from, to) of the unwrapped normalised time,
// as FireEvents does for a clip's (events at 1 or later end a state that does not loop). A
// callback that throws is logged; the rest still fire unless the object was destroyed.
void FirePlayerEvents(const PlayerEventSequence& sequence, double from, double to, bool loop,
                      const engine::ObjectHandle& keep);

}  // namespace animation::detail
