// The bundle component and the update's state record.
#include "updater/bundles.h"

#include <engine/type_registry.h>

namespace AB {

BundlesState& Bundles::State() {
    static BundlesState state;
    return state;
}

void Bundles::RegisterType() {
    if (engine::TypeRegistry::Find("AB.Bundles") == nullptr)
        engine::TypeRegistry::Register<Bundles>("AB.Bundles");
}

void Bundles::OnCreated() {
    InstallResolver();
}

void Bundles::Update() {
    Step();
}

void Bundles::ResetState() {
    BundlesState& state = State();
    if (state.m_Requests)
        for (auto& [name, request] : *state.m_Requests) request->Abort();
    for (auto& [name, request] : state.m_AddRequests) request->Abort();
    state.writes.clear();  // waits for files still being written
    state = BundlesState{};
}

}  // namespace AB
