// Tweening library value sets and helpers for scripts: Native.Tween.* kinds, virtual tweens,
// custom eases, tween params, timeline items and callbacks.
#include "export_groups.h"
#include "luabridge/array_stack.h"
#include "tween/ease_factory.h"
#include "tween/sequence.h"
#include "tween/tween_callback.h"
#include "tween/tween_params.h"
#include "tween/tween_types.h"
#include "tween/virtual_tweens.h"

namespace Lua {

// Registers the tween library's smaller enums, then the helper types that go with tweens: virtual
// tweens driven by a callback, custom eases, callable wrappers, timeline items and reusable
// settings. RegisterTweenExports calls this after registering Ease and LoopType, which the
// settings type uses. A script fills a TweenParams here and applies it to a tween through the
// SetAs method registered there. Functions arrive from scripts as std::function values and are
// passed on to the library.
void RegisterTweenHelperExports(BindingRegistry& registry) {
    using namespace tween;
    using engine::Vector3;
    registry.Enum<PlayMode>("Tween.PlayMode",
                            {{"Forward", PlayMode::Forward}, {"Backward", PlayMode::Backward}});
    using AC = AxisConstraint;
    // The local alias only shortens the table; scripts see the full name given in the string.
    registry.Enum<AC>("Tween.AxisConstraint",
                      {{"None", AC::None}, {"X", AC::X}, {"Y", AC::Y}, {"Z", AC::Z}, {"W", AC::W}});
    registry.Enum<LogLevel>("Tween.LogLevel", {{"None", LogLevel::None},
                                               {"ErrorsOnly", LogLevel::ErrorsOnly},
                                               {"Warnings", LogLevel::Warnings},
                                               {"Verbose", LogLevel::Verbose}});
    registry.Enum<PathMode>("Tween.PathMode", {{"Ignore", PathMode::Ignore},
                                               {"Full3D", PathMode::Full3D},
                                               {"TopDown2D", PathMode::TopDown2D},
                                               {"Sidescroller2D", PathMode::Sidescroller2D}});
    registry.Enum<PathType>("Tween.PathType",
                            {{"Linear", PathType::Linear}, {"CatmullRom", PathType::CatmullRom}});
    registry.Enum<RotateMode>("Tween.RotateMode", {{"Fast", RotateMode::Fast},
                                                   {"FastBeyond360", RotateMode::FastBeyond360},
                                                   {"WorldAxisAdd", RotateMode::WorldAxisAdd},
                                                   {"LocalAxisAdd", RotateMode::LocalAxisAdd}});
    using SM = ScrambleMode;
    registry.Enum<SM>("Tween.ScrambleMode", {{"None", SM::None},
                                             {"All", SM::All},
                                             {"Uppercase", SM::Uppercase},
                                             {"Lowercase", SM::Lowercase},
                                             {"Numerals", SM::Numerals},
                                             {"Custom", SM::Custom}});
    // The tweenType property of Tween.Tween yields a value of this enum, so scripts compare its
    // result with these names.
    registry.Enum<TweenType>("Tween.TweenType", {{"Tweener", TweenType::Tweener},
                                                 {"Sequence", TweenType::Sequence},
                                                 {"Callback", TweenType::Callback}});
    registry.Enum<UpdateType>("Tween.UpdateType", {{"Normal", UpdateType::Normal},
                                                   {"Late", UpdateType::Late},
                                                   {"Fixed", UpdateType::Fixed},
                                                   {"Manual", UpdateType::Manual}});

    // These tweens have no target object: each reports its current value to the function it is
    // given.
    registry.Class<VirtualTweens>("Tween.VirtualTweens")
        .StaticMethod("Float",
                      [](float from, float to, float duration, std::function<void(float)> f) {
                          // f is the lambda's own by-value copy and is not used again, so it can
                          // be moved on instead of copied.
                          return VirtualTweens::Float(from, to, duration, std::move(f));
                      })
        .StaticMethod("Vector3",
                      [](Vector3 from, Vector3 to, float duration, std::function<void(Vector3)> f) {
                          // The qualified name selects the static function VirtualTweens::Vector3,
                          // while the unqualified Vector3 in the parameter list is the engine type
                          // brought in by the using declaration. Dropping the qualifier would make
                          // the call name the type instead.
                          return VirtualTweens::Vector3(from, to, duration, std::move(f));
                      })
        .StaticMethod("DelayedCall",
                      [](float delay, std::function<void()> f, bool ignore_time_scale) {
                          // The script passes the delay first, then the function, then the
                          // time-scale flag. All three are spelled out in the lambda, so the
                          // binding does not depend on a C++ default argument.
                          return VirtualTweens::DelayedCall(delay, std::move(f), ignore_time_scale);
                      })
        .StaticMethod("EasedValue", &VirtualTweens::EasedValue);
    // Create takes a function from one float to another and returns what the library builds from
    // it.
    registry.Class<EaseFactory>("Tween.EaseFactory")
        .StaticMethod("Create",
                      [](std::function<float(float)> f) { return EaseFactory::Create(f); });
    // Scripts can construct this one from a function of their own, then run it through Invoke.
    registry.Class<TweenCallback>("Tween.TweenCallback")
        .Constructor<std::function<void()>>()
        .Method<&TweenCallback::Invoke>("Invoke");
    // Exposes plain data members only. No constructor is registered here, in contrast to
    // TweenCallback and TweenParams.
    registry.Class<Sequentiable>("Tween.Sequentiable")
        .Field("type", &Sequentiable::type)
        .Field("position", &Sequentiable::position)
        .Field("endPosition", &Sequentiable::endPosition);
    // Holds settings apart from any tween, so one object can be filled once and applied to several
    // tweens with SetAs. As on Tween, SetEase and SetEaseCurve are two script names for overloads
    // of one C++ function, and the setters return nothing to the script. SetTimeScale, OnStart and
    // OnStepComplete have no method of the same name on Tween.Tween, so scripts reach those
    // settings through this type.
    registry.Class<TweenParams>("Tween.TweenParams")
        .Constructor<>()
        .Method("SetId", [](TweenParams& p, int id) { p.SetId(id); })
        .Method("SetEase", [](TweenParams& p, Ease e) { p.SetEase(e); })
        .Method("SetEaseCurve", [](TweenParams& p, engine::AnimationCurve c) { p.SetEase(c); })
        .Method("SetLoops", [](TweenParams& p, int n, LoopType type) { p.SetLoops(n, type); })
        .Method("SetDelay", [](TweenParams& p, float s) { p.SetDelay(s); })
        .Method("SetRelative", [](TweenParams& p, bool r) { p.SetRelative(r); })
        .Method("SetUpdate", [](TweenParams& p, bool unscaled) { p.SetUpdate(unscaled); })
        .Method("SetAutoKill", [](TweenParams& p, bool k) { p.SetAutoKill(k); })
        .Method("SetTimeScale", [](TweenParams& p, float s) { p.SetTimeScale(s); })
        .Method("OnStart", [](TweenParams& p, std::function<void()> f) { p.OnStart(f); })
        .Method("OnUpdate", [](TweenParams& p, std::function<void()> f) { p.OnUpdate(f); })
        .Method("OnStepComplete",
                [](TweenParams& p, std::function<void()> f) { p.OnStepComplete(f); })
        .Method("OnComplete", [](TweenParams& p, std::function<void()> f) { p.OnComplete(f); })
        .Method("OnKill", [](TweenParams& p, std::function<void()> f) { p.OnKill(f); })
        .Method("Clear", [](TweenParams& p) { p.Clear(); });
}

}  // namespace Lua
