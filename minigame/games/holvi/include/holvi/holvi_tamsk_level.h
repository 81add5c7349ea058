// HolviTamskLevel: a level built as a vertical stack of parts from its configuration, the part
// views as the current part advances, and the hole-in routine that moves the ball and camera to
// the next part or ends the level.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math.h"
#include "engine/task.h"
#include "holvi/holvi_color_mgr.h"
#include "holvi/holvi_level_config.h"
#include "holvi/holvi_tamsk_level_part.h"
#include "holvi/tamsk_level.h"

namespace CasualGame::Holvi {

class HolviLevel_Ball;

class HolviTamskLevel : public TamskLevel {
public:
    HolviColorPair colorPair;
    HolviLevelConfig levelConfig;
    std::vector<engine::Handle<HolviTamskLevelPart>> levelParts;  // top to bottom
    engine::Handle<HolviTamskLevelPart> bgPart;
    int32_t partIndex = -1;
    engine::Handle<HolviLevel_Ball> ball;
    float height = 10;
    engine::Color groundColor{0.64f, 0.25f, 0.1f, 1};
    engine::Color groundEmissionColor{0.34f, 0.25f, 0.24f, 1};

    // The part at partIndex, or none.
    HolviTamskLevelPart* curPart() const;

    // Builds the parts of levelConfig (ids without a template are logged and left out), stacks
    // them, places the background slab and takes part 0's ball.
    void Gen();
    // Waits a frame, then moves to part 0.
    engine::Task<void> Init();
    engine::Task<void> InitLevel();
    // Indices, sibling order and view states of the parts; with fromGen also their placement.
    void SyncPartsView(bool fromGen);
    // To the next part, when there is one; the camera follows.
    void NextPart();
    // Starts the hole-in routine on the level.
    void NextPartTransition();

private:
    engine::Task<void> HoleInRoutine();
    void PlaceUnder(HolviTamskLevelPart& part, const HolviTamskLevelPart& above) const;
};

}  // namespace CasualGame::Holvi
