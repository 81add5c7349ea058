// What the game asks of texts and animation controllers: texts are UI texts; a controller is
// a component implementing StatePlayer.
#pragma once

#include <string>

#include <engine/handle.h>
#include <ui/graphic.h>

namespace CasualGame::DrellBoltrun {

class StatePlayer {
public:
    virtual ~StatePlayer() = default;
    virtual void Play(const std::string& state) = 0;
};

// Sets the text; nothing for none.
void ShowText(const engine::Handle<ui::Text>& text, const std::string& value);
// Plays the state on the controller; nothing for none or a component that is no StatePlayer.
void PlayState(const engine::ComponentHandle& controller, const std::string& state);

}  // namespace CasualGame::DrellBoltrun
