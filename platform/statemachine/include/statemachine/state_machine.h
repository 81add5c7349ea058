// A finite state machine over typed states S and triggers T: configured states with entry, exit
// and activation actions and permitted transitions, fired immediately or queued.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "statemachine/description.h"
#include "statemachine/errors.h"
#include "statemachine/firing_mode.h"
#include "statemachine/text_of.h"
#include "statemachine/transition.h"

namespace statemachine {

template <class S, class T>
class StateMachine;

// The configuration of one state; every call returns the configuration for chaining.
template <class S, class T>
class StateConfiguration {
public:
    using TransitionType = Transition<S, T>;
    using Action = std::function<void()>;
    using TransitionAction = std::function<void(const TransitionType&)>;

    StateConfiguration(StateMachine<S, T>& machine, S state)
        : machine_(&machine), state_(std::move(state)) {}
    StateConfiguration(const StateConfiguration&) = delete;
    StateConfiguration& operator=(const StateConfiguration&) = delete;

    // Runs when a transition enters this state, after the state has changed.
    StateConfiguration& OnEntry(TransitionAction action) {
        entry_.push_back(std::move(action));
        return *this;
    }
    StateConfiguration& OnEntry(Action action) {
        return OnEntry([a = std::move(action)](const TransitionType&) { a(); });
    }

    // Runs when a transition leaves this state, before the state changes.
    StateConfiguration& OnExit(TransitionAction action) {
        exit_.push_back(std::move(action));
        return *this;
    }
    StateConfiguration& OnExit(Action action) {
        return OnExit([a = std::move(action)](const TransitionType&) { a(); });
    }

    // Runs when the machine is activated while in this state.
    StateConfiguration& OnActivate(Action action) {
        activate_.push_back(std::move(action));
        return *this;
    }

    // Lets `trigger` lead from this state to `destination` (this state itself: a re-entry).
    StateConfiguration& Permit(T trigger, S destination) {
        if (FindTransition(trigger) != nullptr) {
            throw ConfigurationError("trigger '" + ToText(trigger) +
                                     "' is already permitted in state '" + ToText(state_) + "'");
        }
        transitions_.push_back({std::move(trigger), std::move(destination)});
        return *this;
    }

    const S& State() const { return state_; }
    StateMachine<S, T>& Machine() const { return *machine_; }

private:
    friend class StateMachine<S, T>;

    struct Permitted {
        T trigger;
        S destination;
    };

    const Permitted* FindTransition(const T& trigger) const {
        auto it = std::find_if(transitions_.begin(), transitions_.end(),
                               [&](const Permitted& p) { return p.trigger == trigger; });
        return it == transitions_.end() ? nullptr : &*it;
    }

    StateInfo Describe() const {
        StateInfo info;
        info.state = ToText(state_);
        info.entryActions = static_cast<int>(entry_.size());
        info.exitActions = static_cast<int>(exit_.size());
        info.activateActions = static_cast<int>(activate_.size());
        for (const Permitted& p : transitions_) {
            info.transitions.push_back({ToText(p.trigger), ToText(p.destination)});
        }
        return info;
    }

    StateMachine<S, T>* machine_;
    S state_;
    std::vector<TransitionAction> entry_;
    std::vector<TransitionAction> exit_;
    std::vector<Action> activate_;
    std::vector<Permitted> transitions_;
};

template <class S, class T>
class StateMachine {
public:
    using State = S;
    using Trigger = T;
    using TransitionType = Transition<S, T>;
    using Configuration = StateConfiguration<S, T>;
    using CompletedHandler = std::function<void(const TransitionType&)>;

    explicit StateMachine(S initial, FiringMode mode = FiringMode::Queued)
        : initial_(initial), state_(std::move(initial)), mode_(mode) {}
    virtual ~StateMachine() = default;
    StateMachine(const StateMachine&) = delete;
    StateMachine& operator=(const StateMachine&) = delete;

    // The configuration of `state`, created on first use; later calls add to the same one.
    Configuration& Configure(const S& state) {
        if (Configuration* found = Find(state)) return *found;
        configs_.push_back(std::make_unique<Configuration>(*this, state));
        return *configs_.back();
    }

    // Called after the destination's entry actions, in registration order.
    void OnTransitionCompleted(CompletedHandler handler) {
        completed_.push_back(std::move(handler));
    }

    // Runs the activation actions of the current state; a second call does nothing.
    void Activate() {
        if (active_) return;
        active_ = true;
        if (Configuration* config = Find(state_)) {
            auto actions = config->activate_;
            for (auto& action : actions) action();
        }
    }
    bool IsActive() const { return active_; }

    bool CanFire(const T& trigger) const {
        const Configuration* config = Find(state_);
        return config != nullptr && config->FindTransition(trigger) != nullptr;
    }

    // Fires `trigger`; throws InvalidTransitionError when the state reached at the time the
    // trigger runs does not permit it. Queued: a fire from inside a transition runs after it.
    void Fire(const T& trigger) {
        if (mode_ == FiringMode::Queued && firing_) {
            queue_.push_back(trigger);
            return;
        }
        if (mode_ == FiringMode::Immediate && firing_) {
            Run(trigger);
            return;
        }
        firing_ = true;
        try {
            Run(trigger);
            while (!queue_.empty()) {
                T next = std::move(queue_.front());
                queue_.pop_front();
                Run(next);
            }
        } catch (...) {
            queue_.clear();
            firing_ = false;
            throw;
        }
        firing_ = false;
    }

    const S& GetState() const { return state_; }
    // Writes the current state without running any action.
    void SetState(S state) { state_ = std::move(state); }

    FiringMode GetFiringMode() const { return mode_; }
    void SetFiringMode(FiringMode mode) { mode_ = mode; }

    MachineInfo GetInfo() const {
        MachineInfo info;
        info.initialState = ToText(initial_);
        std::vector<std::string> known;
        for (const auto& config : configs_) {
            info.states.push_back(config->Describe());
            known.push_back(info.states.back().state);
        }
        auto note = [&](const std::string& name) {
            if (std::find(known.begin(), known.end(), name) != known.end()) return;
            known.push_back(name);
            info.states.push_back(StateInfo{name, 0, 0, 0, {}});
        };
        note(info.initialState);
        for (const auto& config : configs_) {
            for (const auto& p : config->transitions_) note(ToText(p.destination));
        }
        return info;
    }

    std::string ToDotGraph() const { return statemachine::ToDotGraph(GetInfo()); }

private:
    Configuration* Find(const S& state) const {
        for (const auto& config : configs_) {
            if (config->state_ == state) return config.get();
        }
        return nullptr;
    }

    void Run(const T& trigger) {
        Configuration* source = Find(state_);
        const auto* permitted = source ? source->FindTransition(trigger) : nullptr;
        if (permitted == nullptr) {
            throw InvalidTransitionError("no transition for trigger '" + ToText(trigger) +
                                         "' from state '" + ToText(state_) + "'");
        }
        const TransitionType transition{state_, permitted->destination, trigger};
        // Copies: an action may configure the machine while it runs.
        auto exits = source->exit_;
        for (auto& action : exits) action(transition);
        state_ = transition.destination;
        if (Configuration* destination = Find(state_)) {
            auto entries = destination->entry_;
            for (auto& action : entries) action(transition);
        }
        auto handlers = completed_;
        for (auto& handler : handlers) handler(transition);
    }

    S initial_;
    S state_;
    FiringMode mode_;
    bool active_ = false;
    bool firing_ = false;
    std::vector<std::unique_ptr<Configuration>> configs_;
    std::vector<CompletedHandler> completed_;
    std::deque<T> queue_;
};

}  // namespace statemachine
