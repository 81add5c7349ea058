// Tweening library for scripts: Native.Tween.*, one line per member.
#include "tween/tween.h"
#include "engine/scene_object.h"
#include "export_groups.h"
#include "luabridge/array_stack.h"
#include "tween/ease.h"
#include "tween/sequence.h"
#include "tween/shortcuts.h"
#include "tween/tween_params.h"
#include "tween/tween_types.h"
#include "tween/tweens.h"

namespace Lua {

// Registers the tween types, their enums and the static helper classes that scripts use to build
// and control tweens. A script gets a tween from Tweens or from the object shortcuts, then
// configures it through the methods on the tween or through the settings extensions, which hand
// the same tween back. The remaining value sets and helper types come from
// RegisterTweenHelperExports, called part of the way through. Most entries are small lambdas that
// fix one signature for the script side and forward to the library.
void RegisterTweenExports(BindingRegistry& registry) {
    using namespace tween;
    using engine::SceneObject;
    using engine::Vector3;
    using E = Ease;
    // The string is the name scripts see and the enumerator is the C++ value, so renaming a string
    // changes the script interface even when the C++ enum stays as it is.
    registry.Enum<Ease>("Tween.Ease",
                        {{"Linear", E::Linear},          {"InSine", E::InSine},
                         {"OutSine", E::OutSine},        {"InOutSine", E::InOutSine},
                         {"InQuad", E::InQuad},          {"OutQuad", E::OutQuad},
                         {"InOutQuad", E::InOutQuad},    {"InCubic", E::InCubic},
                         {"OutCubic", E::OutCubic},      {"InOutCubic", E::InOutCubic},
                         {"InQuart", E::InQuart},        {"OutQuart", E::OutQuart},
                         {"InOutQuart", E::InOutQuart},  {"InQuint", E::InQuint},
                         {"OutQuint", E::OutQuint},      {"InOutQuint", E::InOutQuint},
                         {"InExpo", E::InExpo},          {"OutExpo", E::OutExpo},
                         {"InOutExpo", E::InOutExpo},    {"InCirc", E::InCirc},
                         {"OutCirc", E::OutCirc},        {"InOutCirc", E::InOutCirc},
                         {"InBack", E::InBack},          {"OutBack", E::OutBack},
                         {"InOutBack", E::InOutBack},    {"InElastic", E::InElastic},
                         {"OutElastic", E::OutElastic},  {"InOutElastic", E::InOutElastic},
                         {"InBounce", E::InBounce},      {"OutBounce", E::OutBounce},
                         {"InOutBounce", E::InOutBounce}});
    registry.Enum<LoopType>("Tween.LoopType", {{"Restart", LoopType::Restart},
                                               {"Yoyo", LoopType::Yoyo},
                                               {"Incremental", LoopType::Incremental}});
    // Runs after Ease and LoopType are registered, which the TweenParams setters take, and before
    // the Tween class, whose SetAs takes a TweenParams and whose tweenType returns a TweenType.
    RegisterTweenHelperExports(registry);

    // SetEase and SetEaseCurve are separate script names for overloads of one C++ SetEase, and
    // each lambda's parameter type picks the overload. The lambdas for setters and callbacks
    // return nothing, so a script cannot chain calls on their result; the TweenSettingsExtensions
    // functions below return the tween for that purpose. SetAs works the other way round from its
    // neighbours: the TweenParams object applies itself to the tween.
    registry.Class<Tween>("Tween.Tween")
        .Method("SetEase", [](Tween& t, Ease e) { t.SetEase(e); })
        .Method("SetLoops", [](Tween& t, int loops, LoopType type) { t.SetLoops(loops, type); })
        .Method("SetDelay", [](Tween& t, float s) { t.SetDelay(s); })
        .Method("SetRelative", [](Tween& t, bool r) { t.SetRelative(r); })
        .Method("SetUpdate", [](Tween& t, bool unscaled) { t.SetUpdate(unscaled); })
        .Method("SetAutoKill", [](Tween& t, bool k) { t.SetAutoKill(k); })
        .Method("SetId", [](Tween& t, int id) { t.SetId(id); })
        .Method("SetEaseCurve", [](Tween& t, engine::AnimationCurve c) { t.SetEase(std::move(c)); })
        .Method("SetAs", [](Tween& t, const TweenParams& p) { p.ApplyTo(t); })
        .Method("OnComplete", [](Tween& t, std::function<void()> f) { t.OnComplete(f); })
        .Method("OnUpdate", [](Tween& t, std::function<void()> f) { t.OnUpdate(f); })
        .Method("OnKill", [](Tween& t, std::function<void()> f) { t.OnKill(f); })
        .Method("Kill", [](Tween& t, bool complete) { t.Kill(complete); })
        .Method<&Tween::Complete>("Complete")
        .Method<&Tween::Pause>("Pause")
        .Method<&Tween::Play>("Play")
        .Method<&Tween::Restart>("Restart")
        .Method<&Tween::IsActive>("IsActive")
        .Method<&Tween::IsPlaying>("IsPlaying")
        .Method<&Tween::IsComplete>("IsComplete")
        .Property("Duration", &Tween::Duration)
        .Property("Id", &Tween::Id)
        .Property("tweenType", [](const Tween& t) { return TypeOf(t); });
    // The tweener template is registered once per value type, since each instantiation is a
    // separate C++ class and needs its own script name. Both name Tween as base. A new value type
    // needs another block like this one, with From, StartValue and EndValue using that type.
    registry.Class<Tweener<float>>("Tween.Tweener")
        .Base<Tween>()
        .Method("From", [](Tweener<float>& t, float v) { t.From(v); })
        .Method<&Tweener<float>::ChangeEndValue>("ChangeEndValue")
        .Property("StartValue", &Tweener<float>::StartValue)
        .Property("EndValue", &Tweener<float>::EndValue);
    // Mirrors the float tweener above with Vector3 values; a member added to one usually has to be
    // added to the other to keep the two script classes alike.
    registry.Class<Tweener<Vector3>>("Tween.Vector3Tweener")
        .Base<Tween>()
        .Method("From", [](Tweener<Vector3>& t, Vector3 v) { t.From(v); })
        .Method<&Tweener<Vector3>::ChangeEndValue>("ChangeEndValue")
        .Property("StartValue", &Tweener<Vector3>::StartValue)
        .Property("EndValue", &Tweener<Vector3>::EndValue);
    // Children are passed as TweenPtr handles, not as references to Tween. Insert and
    // InsertCallback take the time first and the tween or function second, and the wrappers return
    // nothing, so a script builds a sequence with separate calls on the same object.
    registry.Class<Sequence>("Tween.Sequence")
        .Base<Tween>()
        .Method("Append", [](Sequence& s, TweenPtr t) { s.Append(t); })
        .Method("Join", [](Sequence& s, TweenPtr t) { s.Join(t); })
        .Method("Insert", [](Sequence& s, float at, TweenPtr t) { s.Insert(at, t); })
        .Method("AppendInterval", [](Sequence& s, float d) { s.AppendInterval(d); })
        .Method("PrependInterval", [](Sequence& s, float d) { s.PrependInterval(d); })
        .Method("AppendCallback", [](Sequence& s, std::function<void()> f) { s.AppendCallback(f); })
        .Method("InsertCallback",
                [](Sequence& s, float at, std::function<void()> f) { s.InsertCallback(at, f); })
        .Method<&Sequence::Timeline>("Timeline");
    // Float takes a setter function in place of a target object: the script supplies the start,
    // the end, the duration and what to do with each value. KillAll and KillById pass on whatever
    // the library returns.
    registry.Class<Tweens>("Tween.Tweens")
        .StaticMethod("Float",
                      [](float from, float to, float duration, std::function<void(float)> setter) {
                          // The setter is captured by value because the tween can call it long
                          // after this registration lambda has returned; a reference capture would
                          // then point at a dead parameter. The inner lambda adapts the library's
                          // const float& callback to the script's by-value one.
                          return Tweens::Float(from, to, duration,
                                               [setter](const float& v) { setter(v); });
                      })
        .StaticMethod("Sequence", &Tweens::NewSequence)
        .StaticMethod("KillAll", [](bool complete) { return Tweens::KillAll(complete); })
        .StaticMethod("KillById",
                      [](int id, bool complete) { return Tweens::KillById(id, complete); })
        .StaticMethod("ActiveCount", &Tweens::ActiveCount)
        .StaticMethod("SetTimeScale", &Tweens::SetTimeScale);
    // Each shortcut turns the object pointer into a reference with Require and returns the
    // library's result, so a script can go on to configure the tween it started. DOMoveX and
    // DOMoveY take a single float as the end value where the others take a Vector3.
    registry.Class<ShortcutExtensionsTag>("Tween.ShortcutExtensions")
        .StaticMethod("DOMove", [](SceneObject* o, Vector3 end,
                                   float d) { return DOMove(Require(o), end, d); })
        .StaticMethod("DOLocalMove", [](SceneObject* o, Vector3 end,
                                        float d) { return DOLocalMove(Require(o), end, d); })
        .StaticMethod("DOMoveX", [](SceneObject* o, float end,
                                    float d) { return DOMoveX(Require(o), end, d); })
        .StaticMethod("DOMoveY", [](SceneObject* o, float end,
                                    float d) { return DOMoveY(Require(o), end, d); })
        .StaticMethod("DOScale", [](SceneObject* o, Vector3 end,
                                    float d) { return DOScale(Require(o), end, d); })
        .StaticMethod("DORotate", [](SceneObject* o, Vector3 end,
                                     float d) { return DORotate(Require(o), end, d); })
        .StaticMethod("DOKill",
                      [](SceneObject* o, bool complete) { return DOKill(Require(o), complete); });
    // The two groups treat an empty handle differently. Kill and Complete go through Require
    // because they need a tween to act on, whereas IsActive and IsPlaying test the pointer first
    // and answer false for an empty handle, so a script can ask about a tween it no longer holds.
    registry.Class<TweenExtensionsTag>("Tween.TweenExtensions")
        .StaticMethod("Kill", [](TweenPtr t, bool complete) { Require(t).Kill(complete); })
        .StaticMethod("Complete", [](TweenPtr t) { Require(t).Complete(); })
        .StaticMethod("IsActive", [](TweenPtr t) { return t && t->IsActive(); })
        .StaticMethod("IsPlaying", [](TweenPtr t) { return t && t->IsPlaying(); });
    // Each function changes the tween and then returns the handle it was given, not a new tween.
    // Nesting SetDelay(SetEase(t, e), 0.5) therefore sets both the ease and a delay of 0.5 on the
    // one tween t.
    registry.Class<TweenSettingsExtensionsTag>("Tween.TweenSettingsExtensions")
        .StaticMethod("SetEase",
                      [](TweenPtr t, Ease e) {
                          Require(t).SetEase(e);
                          return t;
                      })
        .StaticMethod("SetLoops",
                      [](TweenPtr t, int loops, LoopType type) {
                          Require(t).SetLoops(loops, type);
                          return t;
                      })
        .StaticMethod("SetDelay",
                      [](TweenPtr t, float s) {
                          Require(t).SetDelay(s);
                          return t;
                      })
        .StaticMethod("OnComplete", [](TweenPtr t, std::function<void()> f) {
            // Unlike OnComplete on Tween.Tween, this form returns the tween, so it can stand
            // anywhere in a chain.
            Require(t).OnComplete(f);
            return t;
        });
}

}  // namespace Lua
