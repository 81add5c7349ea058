// Registration of the level, part, configuration and table types with the engine, so templates
// and content can name them and clones carry their fields.
#pragma once

namespace CasualGame::Holvi {

// Runs by itself when the library is loaded; later calls do nothing.
void RegisterHolviLevelTypes();

}  // namespace CasualGame::Holvi
