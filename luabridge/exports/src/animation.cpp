// Animation for scripts: the legacy Animation component, clips, and the animation player with
// its clip transitions, states and their event sequences, one line per member. The 2D skeletal
// animation has no counterpart here: a type table, its values opaque handles.
#include "animation/animation_clip.h"
#include "animation/animation_player.h"
#include "animation/legacy_animation.h"
#include "export_groups.h"

namespace Lua {

// Publishes the animation types to scripts by filling the registry with one entry per type: its
// Lua name, then its fields, properties and methods. Members bind directly to the C++ ones where
// the signatures fit, and lambdas step in where a script may omit an argument, where an overload
// must be picked or where an object is made on demand. In the player part, a script builds a
// ClipTransition, passes it to Play, receives a State and reaches that state's event sequence
// through its events property.
void RegisterAnimationExports(BindingRegistry& registry) {
    using namespace animation;
    using S = const std::string&;
    RegisterOpaque<1>(registry);  // 2D skeletal animation
    registry.Enum<WrapMode>("Engine.WrapMode", {{"Default", WrapMode::Default},
                                                {"Once", WrapMode::Once},
                                                {"Loop", WrapMode::Loop},
                                                {"PingPong", WrapMode::PingPong},
                                                {"ClampForever", WrapMode::ClampForever}});
    registry.Class<AnimationEvent>("Engine.AnimationEvent")
        .Field("time", &AnimationEvent::time)
        .Field("functionName", &AnimationEvent::functionName)
        .Field("stringParameter", &AnimationEvent::stringParameter)
        .Field("floatParameter", &AnimationEvent::floatParameter)
        .Field("intParameter", &AnimationEvent::intParameter);
    // length and isLooping are given a getter alone, while frameRate and wrapMode are bound as
    // fields of the clip object itself.
    registry.Class<AnimationClip>("Engine.AnimationClip")
        .Property("name", [](const AnimationClip& c) { return c.Name(); })
        .Property("length", &AnimationClip::Length)
        .Property("isLooping", &AnimationClip::IsLooping)
        .Field("frameRate", &AnimationClip::frameRate)
        .Field("wrapMode", &AnimationClip::wrapMode);
    registry.Class<Animation>("Engine.Animation")
        .Base<engine::Component>()
        .Method("Play",
                [](Animation& a, std::optional<std::string> name) {
                    // The C++ side has separate overloads with and without a name, and one Lua
                    // function has to serve both. An absent name picks the overload without
                    // arguments; Stop and IsPlaying follow the same pattern.
                    return name ? a.Play(*name) : a.Play();
                })
        .Method("CrossFade",
                [](Animation& a, S name, std::optional<float> seconds) {
                    // The default applies only when the argument is absent: CrossFade("run") uses
                    // 0.3, while CrossFade("run", 0) passes 0 through.
                    return a.CrossFade(name, seconds.value_or(0.3f));
                })
        .Method("Stop",
                [](Animation& a, std::optional<std::string> name) {
                    if (name)
                        a.Stop(*name);
                    else
                        a.Stop();
                })
        .Method("IsPlaying",
                [](const Animation& a, std::optional<std::string> name) {
                    return name ? a.IsPlaying(*name) : a.IsPlaying();
                })
        .Method<&Animation::GetClipCount>("GetClipCount")
        .Method("AddClip", [](Animation& a, std::shared_ptr<AnimationClip> clip,
                              S name) { a.AddClip(std::move(clip), name); })
        .Method("RemoveClip", [](Animation& a, S name) { a.RemoveClip(name); });
    // The constructor takes no arguments, so a script creates a transition and then sets its
    // fields one by one.
    registry.Class<ClipTransition>("AnimationPlayer.ClipTransition")
        .Constructor()
        .Field("clip", &ClipTransition::clip)
        .Field("fadeDuration", &ClipTransition::fadeDuration)
        .Field("speed", &ClipTransition::speed)
        .Field("normalizedStartTime", &ClipTransition::normalizedStartTime);
    // Built in one step from the time and the function to call. The finished event can be handed
    // to AddEvent on a sequence, while Add there takes the same two values without an event
    // object.
    registry.Class<PlayerEvent>("AnimationPlayer.Event")
        .Constructor<float, std::function<void()>>()
        .Field("normalizedTime", &PlayerEvent::normalizedTime)
        .Field("callback", &PlayerEvent::callback);
    // The lock and its reason stay on the C++ side; a locked sequence raises on change.
    registry.Class<PlayerEventSequence>("AnimationPlayer.EventSequence")
        .Method("Add", [](PlayerEventSequence& s, float normalizedTime,
                          std::function<void()> callback) { s.Add(normalizedTime, callback); })
        .Method("AddEvent", [](PlayerEventSequence& s, const PlayerEvent& e) { s.Add(e); })
        .Method<&PlayerEventSequence::Clear>("Clear")
        .Property("count", &PlayerEventSequence::Count)
        .Property("isLocked", &PlayerEventSequence::IsLocked);
    // Properties given a second accessor, time and normalizedTime, can be assigned through it.
    // Those with a single accessor, such as length, duration and weight, have no setter here.
    registry.Class<PlayerState>("AnimationPlayer.State")
        .Property("events",
                  [](PlayerState& s) {
                      // The sequence is created on first read and stored in the state, so later
                      // reads return the same one and events added through it stay with the state.
                      // This is why the getter takes a non-const state: reading the property can
                      // change it.
                      if (!s.events) s.events = std::make_shared<PlayerEventSequence>();
                      // Returned as a shared pointer, so a script may keep the sequence after it
                      // has let go of the state.
                      return s.events;
                  })
        .Field("speed", &PlayerState::speed)
        .Field("loop", &PlayerState::loop)
        .Property("isActive", &PlayerState::IsActive)
        .Property("isPlaying", &PlayerState::IsPlaying)
        .Property("isStopped", &PlayerState::IsStopped)
        .Property("time", &PlayerState::Time, &PlayerState::SetTime)
        .Property("normalizedTime", &PlayerState::NormalizedTime, &PlayerState::SetNormalizedTime)
        .Property("length", &PlayerState::Length)
        .Property("duration", &PlayerState::Duration)
        .Property("weight", &PlayerState::Weight)
        .Method<&PlayerState::Play>("Play")
        .Method<&PlayerState::Stop>("Stop");
    registry.Class<AnimationPlayer>("AnimationPlayer.AnimationPlayer")
        .Base<engine::Component>()
        .Method("Play",
                [](AnimationPlayer& p, const ClipTransition& t) {
                    // Spelled out as a shared pointer so that the script's object holds a share of
                    // the state. The transition is taken by const reference, so playing it leaves
                    // the script's own object as it was set.
                    return std::shared_ptr<PlayerState>(p.Play(t));
                })
        .Method<&AnimationPlayer::Stop>("Stop")
        .Method<&AnimationPlayer::IsPlaying>("IsPlaying");
}

}  // namespace Lua
