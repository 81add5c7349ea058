// Texts and animator states as the game shows and plays them.
#include "boltrun/presentation.h"

namespace CasualGame::DrellBoltrun {

void ShowText(const engine::Handle<ui::Text>& text, const std::string& value) {
    if (ui::Text* t = text.Get()) t->text = value;
}

void PlayState(const engine::Handle<animation::Animator>& animator, const std::string& state) {
    if (animation::Animator* a = animator.Get()) a->Play(state);
}

}  // namespace CasualGame::DrellBoltrun
