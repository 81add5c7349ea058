// Animator: a state machine per layer over an AnimatorController asset. Parameters (float, int,
// bool, trigger) are set by name or by StringToHash; each frame (after Update) the current
// state's time advances by the frame time times the animator's and the state's speeds, clip
// events fire on the object, transitions whose conditions hold (and exit time, when they have
// one) start, a trigger that started a transition is reset, and the root-motion and IK calls
// (OnAnimatorMove, then OnAnimatorIK per layer with an IK pass) reach the object's receivers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "animation/animation_clip.h"
#include "engine/asset_object.h"
#include "engine/component.h"

namespace animation {

enum class ParameterType { Float = 1, Int = 3, Bool = 4, Trigger = 9 };
enum class ConditionMode { If = 1, IfNot = 2, Greater = 3, Less = 4, Equals = 6, NotEqual = 7 };

struct AnimatorParameter {
    std::string name;
    ParameterType type = ParameterType::Float;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
};

struct AnimatorCondition {
    std::string parameter;
    ConditionMode mode = ConditionMode::If;
    float threshold = 0;
};

struct AnimatorStateDef {
    std::string name;
    std::string tag;
    AnimationClipPtr motion;
    float speed = 1;
};

inline constexpr const char* kAnyState = "Any State";

struct AnimatorTransition {
    std::string from;  // a state name, or kAnyState
    std::string to;
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1;  // normalised; below 1 it is checked every loop
    float duration = 0;  // seconds
};

struct AnimatorLayer {
    std::string name = "Base Layer";
    std::vector<AnimatorStateDef> states;
    std::vector<AnimatorTransition> transitions;
    std::string defaultState;  // "": the first state
    float defaultWeight = 1;
    bool ikPass = false;
};

class AnimatorController : public engine::AssetObject {
public:
    explicit AnimatorController(std::string name = {}) : AssetObject(std::move(name)) {}
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorLayer> layers;
    // Every clip used by a state, once each.
    std::vector<AnimationClipPtr> AnimationClips() const;

protected:
    std::shared_ptr<engine::AssetObject> CloneAsset() const override;
};

using AnimatorControllerPtr = std::shared_ptr<AnimatorController>;

struct AnimatorStateInfo {
    int shortNameHash = 0;
    int fullPathHash = 0;  // hash of "<layer>.<state>"
    int tagHash = 0;
    float normalizedTime = 0;  // grows past 1 as loops go by
    float length = 0;
    float speed = 1;
    bool loop = false;
    bool IsName(std::string_view name) const;
    bool IsTag(std::string_view tag) const;
};

class Animator : public engine::Component {
public:
    static int StringToHash(std::string_view name);

    float speed = 1;
    bool applyRootMotion = false;

    const AnimatorControllerPtr& RuntimeAnimatorController() const { return controller_; }
    // Sets the controller: parameters to their defaults, every layer in its default state.
    // Later changes to the controller take effect when it is set again.
    void SetRuntimeAnimatorController(AnimatorControllerPtr controller);

    // Unknown names and wrong types are logged and change nothing; unknown ones read as zero.
    void SetFloat(std::string_view name, float v);
    void SetFloat(int hash, float v);
    float GetFloat(std::string_view name) const;
    float GetFloat(int hash) const;
    void SetInteger(std::string_view name, int v);
    void SetInteger(int hash, int v);
    int GetInteger(std::string_view name) const;
    int GetInteger(int hash) const;
    void SetBool(std::string_view name, bool v);
    void SetBool(int hash, bool v);
    bool GetBool(std::string_view name) const;
    bool GetBool(int hash) const;
    void SetTrigger(std::string_view name);
    void SetTrigger(int hash);
    void ResetTrigger(std::string_view name);
    void ResetTrigger(int hash);
    bool HasParameter(std::string_view name) const;
    int ParameterCount() const { return int(params_.size()); }

    int LayerCount() const { return int(layers_.size()); }
    float GetLayerWeight(int layer) const;
    void SetLayerWeight(int layer, float weight);
    // Jumps to the state at normalizedTime (the state's own layer with layer -1); an unknown
    // state is logged and nothing changes.
    void Play(std::string_view state, int layer = -1, float normalizedTime = 0);
    // A transition of the given seconds from the current state to the named one.
    void CrossFadeInFixedTime(std::string_view state, float seconds, int layer = -1);
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    // The state being faded to (the current one's info when not in transition).
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;
    bool IsInTransition(int layer) const;

    // Advances by dt seconds as one frame does (the frame step calls it with the game delta).
    void Step(float dt);

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    struct Param {
        AnimatorParameter def;
        int hash;
        float f = 0;
        int i = 0;
        bool b = false;
    };
    struct Running {
        int state = -1;
        float time = 0;  // seconds into the clip (unwrapped)
    };
    struct LayerRun {
        Running current, next;
        bool transitioning = false;
        float fade = 0, fadeTime = 0;
        float weight = 1;
    };
    Param* FindParam(int hash, ParameterType type, std::string_view what);
    const Param* FindParam(int hash) const;
    int FindState(int layer, std::string_view name) const;
    bool ResolveState(std::string_view state, int& layer, int& index) const;
    AnimatorStateInfo Info(int layer, const Running& r) const;
    float Length(int layer, int state) const;
    void Advance(int layer, Running& r, float dt);
    bool Conditions(const AnimatorTransition& t) const;
    bool ExitTimeReached(const AnimatorTransition& t, float before, float after) const;
    void Begin(int layer, const AnimatorTransition& t, int target);

    AnimatorControllerPtr controller_;
    std::vector<AnimatorLayer> def_;  // the controller's layers as set
    std::vector<Param> params_;
    std::vector<LayerRun> layers_;
};

}  // namespace animation
