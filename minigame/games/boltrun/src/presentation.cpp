// Texts through their registered "text" field, controllers through StatePlayer.
#include "boltrun/presentation.h"

#include <engine/component.h>
#include <engine/type_registry.h>

namespace CasualGame::DrellBoltrun {

void ShowText(const engine::ComponentHandle& text, const std::string& value) {
    engine::Component* c = text.Get();
    if (!c || !c->Type().FindField("text")) return;
    engine::TypeRegistry::SetField(*c, "text", engine::FieldValue(value));
}

void PlayState(const engine::ComponentHandle& controller, const std::string& state) {
    if (auto* player = dynamic_cast<StatePlayer*>(controller.Get())) player->Play(state);
}

}  // namespace CasualGame::DrellBoltrun
