// Type and field registration of the play classes: ball, walls, phase, UI, input, effect, sound
// and haptics managers (so templates carrying them keep their editor values when instantiated).
#pragma once

namespace CasualGame::Holvi {

// Idempotent.
void RegisterHolviPlayTypes();

}  // namespace CasualGame::Holvi
