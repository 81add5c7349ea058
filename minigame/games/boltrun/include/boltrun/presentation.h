// What the game shows and plays: UI texts and animator states.
#pragma once

#include <string>

#include <animation/animator.h>
#include <engine/handle.h>
#include <ui/graphic.h>

namespace CasualGame::DrellBoltrun {

// Sets the text; nothing for none.
void ShowText(const engine::Handle<ui::Text>& text, const std::string& value);
// Plays the animator state; nothing for none.
void PlayState(const engine::Handle<animation::Animator>& animator, const std::string& state);

}  // namespace CasualGame::DrellBoltrun
