// Texts and controllers as the game shows and plays them.
#include "boltrun/presentation.h"

#include <engine/component.h>

namespace CasualGame::DrellBoltrun {

void ShowText(const engine::Handle<ui::Text>& text, const std::string& value) {
    if (ui::Text* t = text.Get()) t->text = value;
}

void PlayState(const engine::ComponentHandle& controller, const std::string& state) {
    if (auto* player = dynamic_cast<StatePlayer*>(controller.Get())) player->Play(state);
}

}  // namespace CasualGame::DrellBoltrun
