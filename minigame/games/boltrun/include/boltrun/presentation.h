// What the game asks of texts and animation controllers: a text is any component with a
// registered string field "text"; a controller is a component implementing StatePlayer.
#pragma once

#include <string>

#include <engine/handle.h>

namespace CasualGame::DrellBoltrun {

class StatePlayer {
public:
    virtual ~StatePlayer() = default;
    virtual void Play(const std::string& state) = 0;
};

// Sets the text's "text" field; nothing for none or a component without that field.
void ShowText(const engine::ComponentHandle& text, const std::string& value);
// Plays the state on the controller; nothing for none or a component that is no StatePlayer.
void PlayState(const engine::ComponentHandle& controller, const std::string& state);

}  // namespace CasualGame::DrellBoltrun
