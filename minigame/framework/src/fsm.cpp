// The editor-drawn machines of the stand-alone copy: states, the asset and the wrapper.
#include "tamskg/fsm.h"

#include <engine/log.h>
#include <engine/type_registry.h>

#include <algorithm>

namespace CasualGame::Holvi::TamskG::Fsm {

namespace {
// Holds state machines as editable data and turns them into running ones. A TamskFsmSo owns the
// states, and each state lists its outgoing transitions by guid. TamskFsmWrapper::Init takes a
// private copy where needed, resolves the guids to state pointers and builds a TamskFsm from them.
// As the machine moves, OnTransition writes the new state's index back to the asset and notifies
// the subscribers.
void Raise(const std::vector<std::function<void()>>& callbacks) {
    auto run = callbacks;  // subscribers may change the list meanwhile
    for (auto& c : run)
        if (c) c();
}
}  // namespace

// Keeps at most one transition per target state: adding "go" and then "stop" towards the same
// state leaves a single entry with "stop". The result is true in both cases.
bool TamskFsmState::AddTransition(const TamskFsmState& next, const std::string& condition) {
    for (auto& t : transitionList)
        if (t.from == guid && t.to == next.guid) {
            t.condition = condition;
            return true;
        }
    transitionList.push_back({condition, guid, next.guid});
    return true;
}

// Condition and target must both match; with a different condition nothing is removed and the
// result is false.
bool TamskFsmState::RemoveTransition(const TamskFsmState& next, const std::string& condition) {
    const TamskFsmTransition wanted{condition, guid, next.guid};
    auto it = std::find(transitionList.begin(), transitionList.end(), wanted);
    if (it == transitionList.end()) return false;
    transitionList.erase(it);
    return true;
}

void TamskFsmSo::OnIndexChange() {
    Raise(onIndexChange);
}

// Duplicates are found by pointer, not by guid or name, so two separate objects with the same guid
// would both be kept.
void TamskFsmSo::AddState(std::shared_ptr<TamskFsmState> state) {
    if (std::find(stateList.begin(), stateList.end(), state) == stateList.end())
        stateList.push_back(std::move(state));
}

// Only the list entry goes. Transitions of other states keep the removed guid until
// RemoveTransition is called on them.
bool TamskFsmSo::RemoveState(const std::shared_ptr<TamskFsmState>& state) {
    auto it = std::find(stateList.begin(), stateList.end(), state);
    if (it == stateList.end()) return false;
    stateList.erase(it);
    return true;
}

void TamskFsmSo::AddCondition(const std::string& condtion) {
    if (std::find(conditinlist.begin(), conditinlist.end(), condtion) == conditinlist.end())
        conditinlist.push_back(condtion);
}

bool TamskFsmSo::RemoveCondition(const std::string& condtion) {
    auto it = std::find(conditinlist.begin(), conditinlist.end(), condtion);
    if (it == conditinlist.end()) return false;
    conditinlist.erase(it);
    return true;
}

// Gives the first match and skips null entries. The asset keeps ownership, so the pointer is valid
// only while the state remains in its list.
TamskFsmState* TamskFsmSo::GetFsmByGuid(const std::string& guid) const {
    for (const auto& s : stateList)
        if (s && s->guid == guid) return s.get();
    return nullptr;
}

// States are cloned, so changes to the copy do not reach the original. The clones keep their
// guids, which lets the copied transitions resolve within the new list. The callbacks are copied
// as well, so existing subscribers also hear index changes of the copy.
std::shared_ptr<TamskFsmSo> TamskFsmSo::Copy() const {
    auto copy = std::make_shared<TamskFsmSo>();
    copy->SetName(Name());
    copy->label = label;
    copy->curIndex = curIndex;
    copy->defaultIndex = defaultIndex;
    copy->conditinlist = conditinlist;
    for (const auto& s : stateList)
        copy->stateList.push_back(s ? std::make_shared<TamskFsmState>(*s) : nullptr);
    copy->onIndexChange = onIndexChange;
    return copy;
}

void TamskFsmWrapper::Init(bool activate) {
    if (!so) return;
    // Clearing the flag first makes a second Init reuse the private copy instead of copying again.
    if (disk) {
        disk = false;
        so = so->Copy();
    }
    if (!so->stateList.empty()) {
        // With three states, 0 to 2 pass. The check comes before the machine is built, so a bad
        // index leaves tamskFsm as it was.
        if (so->defaultIndex < 0 || static_cast<size_t>(so->defaultIndex) >= so->stateList.size())
            throw std::out_of_range("defaultIndex " + std::to_string(so->defaultIndex) +
                                    " is outside the states");
        // The first state named "any" is handed to the machine as a separate argument; the pointer
        // stays null when there is none.
        TamskFsmState* any = nullptr;
        for (const auto& s : so->stateList)
            if (s && s->name == "any") {
                any = s.get();
                break;
            }
        auto machine = std::make_unique<TamskFsm>(
            any, so->stateList[static_cast<size_t>(so->defaultIndex)].get(), FiringMode::Immediate);
        for (const auto& s : so->stateList) {
            auto& config = machine->Configure(s.get());
            config.OnEntry([this] { Raise(onEnter); });
            config.OnExit([this] { Raise(onExit); });
            for (const auto& t : s->transitionList)
                config.Permit(t.condition, so->GetFsmByGuid(t.to));
        }
        if (debug) engine::Log::Info(machine->GetGraphString());
        // The callbacks capture this, so the wrapper must neither move nor be destroyed while the
        // machine can still fire.
        machine->OnTransitionCompleted([this](const TransitionRecord& t) { OnTransition(t); });
        tamskFsm = std::move(machine);
        // The starting index is announced before activation, so subscribers hear it even when
        // activate is false.
        so->curIndex = so->defaultIndex;
        so->OnIndexChange();
    }
    if (activate && tamskFsm) tamskFsm->Activate();
}

void TamskFsmWrapper::OnTransition(const TransitionRecord& t) {
    if (debug)
        engine::Log::Info(statemachine::ToText(t.source) + "- " + t.trigger + " -> " +
                          statemachine::ToText(t.destination));
    // States are compared by pointer, which works because the machine was built from the pointers
    // in this same list. The index is updated before onTran runs, so those subscribers already see
    // the new curIndex.
    for (size_t i = 0; i < so->stateList.size(); ++i)
        if (so->stateList[i].get() == tamskFsm->GetState()) {
            so->curIndex = static_cast<int32_t>(i);
            so->OnIndexChange();
        }
    // Copied for the same reason as in Raise: a subscriber may change onTran while it is being
    // run.
    auto run = onTran;
    for (auto& c : run)
        if (c) c(t);
}

void RegisterFsmTypes() {
    using engine::TypeRegistry;
    // Registered from the inside out: a state holds transitions and the asset holds states.
    TypeRegistry::RegisterRecord<TamskFsmTransition>(
        "CasualGame.Holvi.TamskG.Fsm.TamskFsmTransition")
        .Field("condition", &TamskFsmTransition::condition)
        .Field("from", &TamskFsmTransition::from)
        .Field("to", &TamskFsmTransition::to);
    TypeRegistry::RegisterRecord<TamskFsmState>("CasualGame.Holvi.TamskG.Fsm.TamskFsmState")
        .Field("name", &TamskFsmState::name)
        .Field("guid", &TamskFsmState::guid)
        .Field("postion", &TamskFsmState::postion)
        .Field("transitionList", &TamskFsmState::transitionList);
    assets::DataAssets::Register<TamskFsmSo>("CasualGame.Holvi.TamskG.Fsm.TamskFsmSo")
        .Field("label", &TamskFsmSo::label)
        .Field("curIndex", &TamskFsmSo::curIndex)
        .Field("defaultIndex", &TamskFsmSo::defaultIndex)
        .Field("conditinlist", &TamskFsmSo::conditinlist)
        .Field("stateList", &TamskFsmSo::stateList);
}

}  // namespace CasualGame::Holvi::TamskG::Fsm
