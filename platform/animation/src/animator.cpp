// The animator's parameters, layers, state times, transitions and its calls to receivers.
#include "animation/animator.h"

#include <algorithm>
#include <cmath>

#include "animation_state.h"
#include "engine/log.h"
#include "engine/receivers.h"
#include "engine/scene_object.h"

namespace animation {
namespace {

// Runs each layer of a controller as a state machine with a current state and, during a
// transition, a next one. SetRuntimeAnimatorController copies layers and parameters into the
// animator, and callers then set parameters by name or by CRC-32 hash. Step advances state times,
// fires clip events and begins the first transition whose exit time and conditions hold, clearing
// the triggers it used. Once the layers have stepped, receivers get the move call and then the IK
// calls. Play and CrossFadeInFixedTime change state without testing exit times or conditions.
uint32_t Crc32(std::string_view s) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : s) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

const char* ParamTypeName(ParameterType t) {
    switch (t) {
        case ParameterType::Float:
            return "float";
        case ParameterType::Int:
            return "int";
        case ParameterType::Bool:
            return "bool";
        case ParameterType::Trigger:
            return "trigger";
    }
    return "?";
}

}  // namespace

int Animator::StringToHash(std::string_view name) {
    // The unsigned checksum is reinterpreted as int, so a negative hash is an ordinary value and
    // not a sign of failure.
    return static_cast<int>(Crc32(name));
}

bool AnimatorStateInfo::IsName(std::string_view name) const {
    int h = Animator::StringToHash(name);
    // Matches either the bare state name or the "layer.state" form, by hash alone.
    return h == shortNameHash || h == fullPathHash;
}

bool AnimatorStateInfo::IsTag(std::string_view tag) const {
    return Animator::StringToHash(tag) == tagHash;
}

std::vector<AnimationClipPtr> AnimatorController::AnimationClips() const {
    std::vector<AnimationClipPtr> out;
    for (const auto& l : layers)
        for (const auto& s : l.states)
            if (s.motion && std::find(out.begin(), out.end(), s.motion) == out.end())
                out.push_back(s.motion);
    return out;
}

std::shared_ptr<engine::AssetObject> AnimatorController::CloneAsset() const {
    auto c = std::make_shared<AnimatorController>();
    c->parameters = parameters;
    c->layers = layers;
    return c;
}

void Animator::SetRuntimeAnimatorController(AnimatorControllerPtr controller) {
    controller_ = std::move(controller);
    // The old run is cleared before the null check, so setting no controller leaves the animator
    // without parameters or layers.
    params_.clear();
    layers_.clear();
    def_.clear();
    if (!controller_) return;
    def_ = controller_->layers;
    for (const auto& p : controller_->parameters)
        params_.push_back({p, StringToHash(p.name), p.defaultFloat, p.defaultInt, p.defaultBool});
    for (const auto& l : def_) {
        LayerRun run;
        // The first layer starts at full weight whatever its default weight says.
        run.weight = &l == &def_.front() ? 1.0f : l.defaultWeight;
        int layer = int(layers_.size());
        layers_.push_back(run);
        int start = l.defaultState.empty() ? 0 : FindState(layer, l.defaultState);
        // An unknown default state gives -1 and falls back to the first state. A layer without
        // states keeps -1, which Advance and Info take as nothing to run.
        layers_.back().current.state = l.states.empty() ? -1 : std::max(start, 0);
    }
}

const Animator::Param* Animator::FindParam(int hash) const {
    // This lookup is silent. The typed overload used by the setters adds the warnings for a
    // missing parameter or a wrong type.
    for (const auto& p : params_)
        if (p.hash == hash) return &p;
    return nullptr;
}

Animator::Param* Animator::FindParam(int hash, ParameterType type, std::string_view what) {
    // Reuses the const search; casting the result back is valid because this method is called on a
    // non-const animator.
    auto* p = const_cast<Param*>(static_cast<const Animator*>(this)->FindParam(hash));
    if (!p) {
        engine::Log::Warning("Animator on '" + Owner().Name() + "': parameter " +
                             std::string(what) + " does not exist");
        return nullptr;
    }
    if (p->def.type != type) {
        engine::Log::Warning("Animator on '" + Owner().Name() + "': parameter '" + p->def.name +
                             "' is no " + ParamTypeName(type));
        return nullptr;
    }
    return p;
}

void Animator::SetFloat(int hash, float v) {
    // Only the hash is known here, so the number stands in for the name in a warning.
    if (auto* p = FindParam(hash, ParameterType::Float, std::to_string(hash))) p->f = v;
}
void Animator::SetFloat(std::string_view name, float v) {
    if (auto* p = FindParam(StringToHash(name), ParameterType::Float, name)) p->f = v;
}
float Animator::GetFloat(int hash) const {
    const Param* p = FindParam(hash);
    // Getters neither warn nor check the type; an unknown parameter reads as 0.
    return p ? p->f : 0.0f;
}
float Animator::GetFloat(std::string_view name) const {
    return GetFloat(StringToHash(name));
}
void Animator::SetInteger(int hash, int v) {
    if (auto* p = FindParam(hash, ParameterType::Int, std::to_string(hash))) p->i = v;
}
void Animator::SetInteger(std::string_view name, int v) {
    if (auto* p = FindParam(StringToHash(name), ParameterType::Int, name)) p->i = v;
}
int Animator::GetInteger(int hash) const {
    const Param* p = FindParam(hash);
    return p ? p->i : 0;
}
int Animator::GetInteger(std::string_view name) const {
    return GetInteger(StringToHash(name));
}
void Animator::SetBool(int hash, bool v) {
    if (auto* p = FindParam(hash, ParameterType::Bool, std::to_string(hash))) p->b = v;
}
void Animator::SetBool(std::string_view name, bool v) {
    if (auto* p = FindParam(StringToHash(name), ParameterType::Bool, name)) p->b = v;
}
bool Animator::GetBool(int hash) const {
    const Param* p = FindParam(hash);
    // Bools and triggers share the b field, so a pending trigger reads as true here.
    return p && p->b;
}
bool Animator::GetBool(std::string_view name) const {
    return GetBool(StringToHash(name));
}
void Animator::SetTrigger(int hash) {
    // The trigger stays set until a transition with a condition on it begins in Step, or until
    // ResetTrigger clears it.
    if (auto* p = FindParam(hash, ParameterType::Trigger, std::to_string(hash))) p->b = true;
}
void Animator::SetTrigger(std::string_view name) {
    if (auto* p = FindParam(StringToHash(name), ParameterType::Trigger, name)) p->b = true;
}
void Animator::ResetTrigger(int hash) {
    if (auto* p = FindParam(hash, ParameterType::Trigger, std::to_string(hash))) p->b = false;
}
void Animator::ResetTrigger(std::string_view name) {
    if (auto* p = FindParam(StringToHash(name), ParameterType::Trigger, name)) p->b = false;
}
bool Animator::HasParameter(std::string_view name) const {
    return FindParam(StringToHash(name)) != nullptr;
}

float Animator::GetLayerWeight(int layer) const {
    return layer >= 0 && layer < LayerCount() ? layers_[size_t(layer)].weight : 0.0f;
}

void Animator::SetLayerWeight(int layer, float weight) {
    // NaN is replaced first because std::clamp would let it through.
    if (layer >= 0 && layer < LayerCount())
        layers_[size_t(layer)].weight = std::clamp(std::isnan(weight) ? 0.0f : weight, 0.0f, 1.0f);
}

int Animator::FindState(int layer, std::string_view name) const {
    if (layer < 0 || layer >= int(def_.size())) return -1;
    const auto& l = def_[size_t(layer)];
    for (size_t i = 0; i < l.states.size(); ++i)
        if (l.states[i].name == name || l.name + "." + l.states[i].name == name) return int(i);
    return -1;
}

bool Animator::ResolveState(std::string_view state, int& layer, int& index) const {
    if (layer >= 0) {
        index = FindState(layer, state);
    } else {
        // A negative layer searches the layers in order and writes the one found back to the
        // caller. The loop runs only while index is negative, so callers must pass it in as -1.
        for (int l = 0; l < LayerCount() && index < 0; ++l)
            if ((index = FindState(l, state)) >= 0) layer = l;
    }
    if (index >= 0) return true;
    engine::Log::Warning("Animator on '" + Owner().Name() + "': state '" + std::string(state) +
                         "' could not be found");
    return false;
}

void Animator::Play(std::string_view state, int layer, float normalizedTime) {
    int index = -1;
    if (!ResolveState(state, layer, index)) return;
    LayerRun& run = layers_[size_t(layer)];
    // Drops a running transition along with its next state.
    run.transitioning = false;
    // States store seconds, so 0.5 in a clip of 2 seconds starts at 1 second. A state without a
    // motion has length 0 and starts at 0.
    run.current = {index,
                   (std::isfinite(normalizedTime) ? normalizedTime : 0.0f) * Length(layer, index)};
}

void Animator::CrossFadeInFixedTime(std::string_view state, float seconds, int layer) {
    int index = -1;
    if (!ResolveState(state, layer, index)) return;
    AnimatorTransition t;
    t.duration = seconds;
    // Begin is called directly, so the switch starts now; with seconds at 0 or below it is
    // immediate.
    Begin(layer, t, index);
}

float Animator::Length(int layer, int state) const {
    if (!controller_ || state < 0) return 0;
    // Layer and state must be valid indices here; only a negative state is caught above.
    const auto& s = def_[size_t(layer)].states[size_t(state)];
    return s.motion ? s.motion->Length() : 0.0f;
}

AnimatorStateInfo Animator::Info(int layer, const Running& r) const {
    AnimatorStateInfo info;
    if (!controller_ || layer < 0 || layer >= LayerCount() || r.state < 0) return info;
    const auto& l = def_[size_t(layer)];
    const auto& s = l.states[size_t(r.state)];
    info.shortNameHash = StringToHash(s.name);
    info.fullPathHash = StringToHash(l.name + "." + s.name);
    info.tagHash = StringToHash(s.tag);
    info.length = Length(layer, r.state);
    // Looping time is not wrapped: 5 seconds into a looping clip of 2 seconds reads 2.5, halfway
    // through the third pass.
    info.normalizedTime = info.length > 0 ? r.time / info.length : 0.0f;
    info.speed = s.speed;
    info.loop = s.motion && s.motion->IsLooping();
    return info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    if (layer < 0 || layer >= LayerCount()) return {};
    return Info(layer, layers_[size_t(layer)].current);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
    if (layer < 0 || layer >= LayerCount()) return {};
    const LayerRun& run = layers_[size_t(layer)];
    // Outside a transition the next state's info repeats the current one.
    return Info(layer, run.transitioning ? run.next : run.current);
}

bool Animator::IsInTransition(int layer) const {
    return layer >= 0 && layer < LayerCount() && layers_[size_t(layer)].transitioning;
}

void Animator::Advance(int layer, Running& r, float dt) {
    if (r.state < 0) return;
    const auto& s = def_[size_t(layer)].states[size_t(r.state)];
    // Both speeds multiply, so an animator at 2 and a state at 0.5 run at the normal rate.
    float step = dt * speed * s.speed;
    // A zero, negative or NaN step leaves the time where it is, so states do not run backwards.
    if (!(step > 0) || !std::isfinite(step)) return;
    float len = Length(layer, r.state);
    bool loop = s.motion && s.motion->IsLooping();
    float before = r.time;
    r.time += step;
    // Once the time is held at the end, before and after are equal and FireEvents sends nothing,
    // so end events do not repeat each frame.
    if (!loop && len > 0) r.time = std::min(r.time, len);
    if (s.motion) detail::FireEvents(Owner(), *s.motion, before, r.time, loop);
}

bool Animator::Conditions(const AnimatorTransition& t) const {
    for (const auto& c : t.conditions) {
        const Param* p = FindParam(StringToHash(c.parameter));
        // A condition on an unknown parameter fails the whole transition, while an empty condition
        // list passes.
        if (!p) return false;
        // Values are compared as floats, with a bool or trigger counting as 1 or 0, so If and
        // IfNot work on numbers too.
        float v = p->def.type == ParameterType::Float ? p->f
                  : p->def.type == ParameterType::Int ? float(p->i)
                                                      : (p->b ? 1.0f : 0.0f);
        bool ok = false;
        switch (c.mode) {
            case ConditionMode::If:
                ok = v != 0;
                break;
            case ConditionMode::IfNot:
                ok = v == 0;
                break;
            case ConditionMode::Greater:
                ok = v > c.threshold;
                break;
            case ConditionMode::Less:
                ok = v < c.threshold;
                break;
            case ConditionMode::Equals:
                ok = v == c.threshold;
                break;
            case ConditionMode::NotEqual:
                ok = v != c.threshold;
                break;
        }
        if (!ok) return false;
    }
    return true;
}

bool Animator::ExitTimeReached(const AnimatorTransition& t, float before, float after) const {
    if (!t.hasExitTime) return true;
    // From 1 upwards the exit time counts passes since the state began: 2.5 is reached halfway
    // through the third pass.
    if (t.exitTime >= 1) return after >= t.exitTime;
    float frac = after - std::floor(after);
    // A step can jump over the exit point while wrapping. With exit time 0.9, going from 0.8 to
    // 1.1 leaves a fraction of 0.1, but the pass changed and 0.8 was before 0.9, so it counts.
    bool skipped =
        std::floor(after) > std::floor(before) && before - std::floor(before) < t.exitTime;
    return frac >= t.exitTime || skipped;
}

void Animator::Begin(int layer, const AnimatorTransition& t, int target) {
    LayerRun& run = layers_[size_t(layer)];
    // With no duration, or no current state to fade from, the target becomes current at once.
    if (t.duration <= 0 || run.current.state < 0) {
        run.transitioning = false;
        run.current = {target, 0};
        return;
    }
    run.transitioning = true;
    run.next = {target, 0};
    run.fade = 0;
    run.fadeTime = t.duration;
}

void Animator::Step(float dt) {
    if (!controller_) return;
    for (int layer = 0; layer < LayerCount(); ++layer) {
        LayerRun& run = layers_[size_t(layer)];
        const auto& def = def_[size_t(layer)];
        if (run.transitioning) {
            // Both states advance during a transition, so clip events of both can fire.
            Advance(layer, run.current, dt);
            Advance(layer, run.next, dt);
            // The fade runs on the animator's speed but not on the speed of either state.
            run.fade += dt * speed;
            if (run.fade >= run.fadeTime) {
                run.transitioning = false;
                // The next state keeps the time it gained while blending, so it does not restart.
                run.current = run.next;
            }
            // Transitions are not tested while one is running, nor in the step that ends it, so a
            // blend is not interrupted from here.
            continue;
        }
        float len = Length(layer, run.current.state);
        float before = len > 0 ? run.current.time / len : 0.0f;
        Advance(layer, run.current, dt);
        float after = len > 0 ? run.current.time / len : 0.0f;
        std::string from =
            run.current.state >= 0 ? def.states[size_t(run.current.state)].name : std::string();
        // List order is priority: the first transition that passes begins, and the layer looks no
        // further in this step.
        for (const auto& t : def.transitions) {
            if (t.from != from && t.from != kAnyState) continue;
            int target = FindState(layer, t.to);
            // An any-state transition to the current state is skipped, otherwise it would restart
            // that state each step while its conditions hold.
            if (target < 0 || (t.from == kAnyState && target == run.current.state)) continue;
            if (!ExitTimeReached(t, before, after) || !Conditions(t)) continue;
            // Triggers are cleared only once the transition is chosen, so a failed test leaves
            // them set. Parameters are shared by the layers, so a trigger used here is gone for
            // later layers in the same step.
            for (const auto& c : t.conditions)
                for (auto& p : params_)
                    if (p.def.name == c.parameter && p.def.type == ParameterType::Trigger)
                        p.b = false;
            Begin(layer, t, target);
            break;
        }
    }
    engine::SceneObject& o = Owner();
    // Called after the layer loop, so receivers see the states and times of this step.
    engine::DeliverTo<engine::AnimatorReceiver>(
        o, [](engine::AnimatorReceiver& r) { r.OnAnimatorMove(); });
    for (int layer = 0; layer < LayerCount(); ++layer)
        if (def_[size_t(layer)].ikPass)
            engine::DeliverTo<engine::AnimatorReceiver>(
                o, [layer](engine::AnimatorReceiver& r) { r.OnAnimatorIK(layer); });
}

void Animator::OnEnabled() {
    detail::Enlist(detail::State().animators, this);
}

void Animator::OnDisabled() {
    detail::Delist(detail::State().animators, this);
}

}  // namespace animation
