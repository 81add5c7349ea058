// The stand-alone copy's state-machine layer (CasualGame::Holvi::TamskG::Fsm) over the
// statemachine library: NFsm (firing-mode switch, try-fire, graph export), TamFsm (an "any" state
// from which triggers lead into named states), TamFsmEx (the same as free functions), and the
// editor-drawn machines: the asset TamskFsmSo, its states and transitions, and TamskFsmWrapper,
// which builds a TamskFsm from an asset and keeps the asset's current index in step. Main thread
// only.
#pragma once

#include <assets/asset.h>
#include <engine/math.h>
#include <statemachine/state_machine.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace CasualGame::Holvi::TamskG::Fsm {

using statemachine::FiringMode;

template <class S, class T>
class NFsm : public statemachine::StateMachine<S, T> {
    using Base = statemachine::StateMachine<S, T>;

public:
    explicit NFsm(S initial) : Base(std::move(initial)) {}
    NFsm(S initial, FiringMode mode) : Base(std::move(initial), mode) {}

    NFsm& ChangeFiringMode(FiringMode mode) {
        this->SetFiringMode(mode);
        return *this;
    }
    // Fires the trigger when the current state accepts it; false (and nothing) otherwise.
    bool TryFire(const T& trigger) {
        if (!this->CanFire(trigger)) return false;
        this->Fire(trigger);
        return true;
    }
    std::string GetGraphString() const { return this->ToDotGraph(); }
};

// A second trigger recorded for the "any" state.
class DuplicateKeyError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

template <class S, class T>
class TamFsm : public NFsm<S, T> {
public:
    using Configuration = statemachine::StateConfiguration<S, T>;

    S anyState;
    std::map<T, S> anyToSet;
    FiringMode defaultMode;

    TamFsm(S any, S initial, FiringMode mode)
        : NFsm<S, T>(std::move(initial), mode), anyState(std::move(any)), defaultMode(mode) {}

    // Records trigger -> state and permits the trigger from the "any" state; a trigger already
    // recorded is a DuplicateKeyError and permits nothing.
    void AddAnyTo(S state, T trigger) {
        if (anyToSet.count(trigger))
            throw DuplicateKeyError("trigger already leads from the any state: " +
                                    statemachine::ToText(trigger));
        anyToSet.emplace(trigger, state);
        this->Configure(anyState).Permit(std::move(trigger), std::move(state));
    }
    void SetStateAsAny() { this->SetState(anyState); }
    // Jumps to the "any" state (no actions) and try-fires the trigger from there; a trigger that
    // leads to the current state does nothing unless canReEnter. The firing mode is back to
    // defaultMode afterwards.
    void FireAny(const T& trigger, bool immediate = false, bool canReEnter = false) {
        auto it = anyToSet.find(trigger);
        if (it != anyToSet.end() && it->second == this->GetState() && !canReEnter) return;
        if (immediate) this->SetFiringMode(FiringMode::Immediate);
        SetStateAsAny();
        try {
            this->TryFire(trigger);
        } catch (...) {
            this->SetFiringMode(defaultMode);
            throw;
        }
        this->SetFiringMode(defaultMode);
    }

    static Configuration& Any(Configuration& config, T trigger);
    static Configuration& OnActiveFireDefault(Configuration& config);
};

// The layer's operations over any machine of the library.
struct TamFsmEx {
    template <class S, class T>
    static bool TryFire(statemachine::StateMachine<S, T>& machine, const T& trigger) {
        if (!machine.CanFire(trigger)) return false;
        machine.Fire(trigger);
        return true;
    }
    template <class S, class T>
    static std::string GetGraphString(const statemachine::StateMachine<S, T>& machine) {
        return machine.ToDotGraph();
    }
    // The configuration's machine must be a TamFsm (std::invalid_argument otherwise).
    template <class S, class T>
    static statemachine::StateConfiguration<S, T>& Any(
        statemachine::StateConfiguration<S, T>& config, T trigger) {
        auto* machine = dynamic_cast<TamFsm<S, T>*>(&config.Machine());
        if (!machine) throw std::invalid_argument("Any needs a configuration of a TamFsm");
        machine->AddAnyTo(config.State(), std::move(trigger));
        return config;
    }
    // On activation, try-fires the trigger type's default value.
    template <class S, class T>
    static statemachine::StateConfiguration<S, T>& OnActiveFireDefault(
        statemachine::StateConfiguration<S, T>& config) {
        statemachine::StateMachine<S, T>* machine = &config.Machine();
        config.OnActivate([machine] { TryFire(*machine, T{}); });
        return config;
    }
};

template <class S, class T>
typename TamFsm<S, T>::Configuration& TamFsm<S, T>::Any(Configuration& config, T trigger) {
    return TamFsmEx::Any(config, std::move(trigger));
}
template <class S, class T>
typename TamFsm<S, T>::Configuration& TamFsm<S, T>::OnActiveFireDefault(Configuration& config) {
    return TamFsmEx::OnActiveFireDefault(config);
}

struct TamskFsmTransition {
    std::string condition;
    std::string from;
    std::string to;
    friend bool operator==(const TamskFsmTransition&, const TamskFsmTransition&) = default;
};

class TamskFsmState {
public:
    std::string name;
    std::string guid;
    engine::Vector2 postion{};
    std::vector<TamskFsmTransition> transitionList;

    // Replaces the condition of the transition to next, or adds one; true.
    bool AddTransition(const TamskFsmState& next, const std::string& condition);
    bool RemoveTransition(const TamskFsmState& next, const std::string& condition);
    const std::string& ToString() const { return name; }
};

// States of the editor-drawn machines are the asset's state objects.
using FsmStateRef = TamskFsmState*;

}  // namespace CasualGame::Holvi::TamskG::Fsm

template <>
struct statemachine::TextOf<CasualGame::Holvi::TamskG::Fsm::FsmStateRef> {
    std::string operator()(const CasualGame::Holvi::TamskG::Fsm::FsmStateRef& state) const {
        return state ? state->name : std::string("none");
    }
};

namespace CasualGame::Holvi::TamskG::Fsm {

class TamskFsmSo : public assets::DataAsset {
public:
    std::string label;
    int32_t curIndex = 0;
    int32_t defaultIndex = 0;
    std::vector<std::string> conditinlist;
    std::vector<std::shared_ptr<TamskFsmState>> stateList;
    std::vector<std::function<void()>> onIndexChange;

    void OnValidate() { OnIndexChange(); }
    void OnIndexChange();
    float minGet() const { return 0; }
    float maxGet() const { return static_cast<float>(stateList.size()); }
    void AddState(std::shared_ptr<TamskFsmState> state);
    bool RemoveState(const std::shared_ptr<TamskFsmState>& state);
    void AddCondition(const std::string& condtion);
    bool RemoveCondition(const std::string& condtion);
    // The first state with the guid, or nullptr.
    TamskFsmState* GetFsmByGuid(const std::string& guid) const;
    // A run-time copy with copied states.
    std::shared_ptr<TamskFsmSo> Copy() const;
};

class TamskFsm : public TamFsm<FsmStateRef, std::string> {
public:
    using TamFsm::TamFsm;
};

class TamskFsmWrapper {
public:
    using TransitionRecord = statemachine::Transition<FsmStateRef, std::string>;

    bool disk = false;
    bool debug = false;
    std::shared_ptr<TamskFsmSo> so;
    std::unique_ptr<TamskFsm> tamskFsm;
    std::vector<std::function<void(const TransitionRecord&)>> onTran;
    std::vector<std::function<void()>> onEnter;
    std::vector<std::function<void()>> onExit;

    // Builds the machine from the asset (immediate firing; curIndex reset to defaultIndex) and,
    // when activate, activates it. defaultIndex outside the states: std::out_of_range.
    void Init(bool activate);

private:
    void OnTransition(const TransitionRecord& t);
};

// Registers the asset type with its fields, and its states and transitions as records.
void RegisterFsmTypes();

}  // namespace CasualGame::Holvi::TamskG::Fsm
